// QrDecodeSegments on arbitrary data codewords: byte 0 chooses the version ((byte % 40) + 1), the
// following bytes are the data codewords, most significant bit first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qr/qr_segments.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4000) return 0;
    const int version = data[0] % 40 + 1;
    const int codewords = static_cast<int>(size - 1);
    std::vector<uint8_t> bits(8 * static_cast<size_t>(codewords));
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = (data[1 + i / 8] >> (7 - i % 8)) & 1;

    char* text = nullptr;
    int length = -1;
    QrAppendHeader header;
    const int rc = QrDecodeSegments(version, bits.data(), codewords, &text, &length, &header);
    if (rc == 0) {
        if (length < 0 || (text == nullptr) != (length == 0) || (text != nullptr && text[length] != '\0')) {
            __builtin_trap();
        }
    } else if (text != nullptr) {
        __builtin_trap();
    }
    std::free(text);
    return 0;
}
