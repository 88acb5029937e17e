// HanXinDecodeMatrix on arbitrary module grids.
//
// Byte 0 chooses the shape:
//   below 0xA8  version (byte 0 % 84) + 1; each following byte is one module (its low bit), so a
//               text of '0' and '1' characters is a valid input;
//   0xA8..0xDF  the same version rule, but the bytes are the module values as they are;
//   0xE0 and up a record of any shape: width and height from bytes 1 and 2 with high bits and
//               sign from byte 0; the module buffer holds exactly width * height bytes.
// Modules past the end of the input are 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hanxin/hx_matrix.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    ModuleMatrix m;
    std::vector<uint8_t> modules;
    size_t start = 1;
    if (sel < 0xE0) {
        const int n = 21 + 2 * (sel % 84 + 1);
        m.width = m.height = n;
        modules.assign(static_cast<size_t>(n) * n, 0);
        for (size_t i = 0; i < modules.size() && start + i < size; ++i) {
            modules[i] = sel < 0xA8 ? (data[start + i] & 1) : data[start + i];
        }
    } else {
        if (size < 3) return 0;
        int w = data[1] | ((sel & 0x03) << 8);
        int h = data[2] | ((sel & 0x0C) << 6);
        if (sel & 0x10) w = -w;
        m.width = w;
        m.height = h;
        start = 3;
        if (w > 0 && h > 0) {
            modules.assign(static_cast<size_t>(w) * h, 0);
            for (size_t i = 0; i < modules.size() && start + i < size; ++i) modules[i] = data[start + i];
        }
    }
    m.modules = modules.empty() ? nullptr : modules.data();
    const std::vector<uint8_t> before = modules;

    DecodeResult* results = nullptr;
    const int rc = HanXinDecodeMatrix(nullptr, &m, &results);
    if (modules != before) __builtin_trap();  // the caller's modules never change
    if (rc == 0) {
        if (results == nullptr || results->text == nullptr || results->length < 0 ||
            results->text[results->length] != '\0' || results->symbology != 37) {
            __builtin_trap();
        }
        FreeDecodeResults(results, 1);
    } else if (results != nullptr) {
        __builtin_trap();  // a failure must not hand out a result
    }
    return 0;
}
