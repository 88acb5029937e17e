// QrDecodeMatrix on arbitrary module grids.
//
// Byte 0 chooses the shape:
//   below 0xC0  version (byte 0 % 40) + 1; each following byte is one module (its low bit), so a
//               text of '0' and '1' characters is a valid input;
//   0xC0..0xDF  the same version rule, but the bytes are the module values as they are;
//   0xE0 and up a record of any shape: width and height from bytes 1 and 2 with high bits and
//               sign from byte 0; the module buffer holds exactly width * height bytes.
// Modules past the end of the input are 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qr/qr_bitstream.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    ModuleMatrix m;
    m.symbology = 34;
    std::vector<uint8_t> modules;
    size_t start = 1;
    if (sel < 0xE0) {
        const int n = QrSymbolSize(sel % 40 + 1);
        m.width = m.height = n;
        modules.assign(static_cast<size_t>(n) * n, 0);
        for (size_t i = 0; i < modules.size() && start + i < size; ++i) {
            modules[i] = sel < 0xC0 ? (data[start + i] & 1) : data[start + i];
        }
    } else {
        if (size < 3) return 0;
        int w = data[1] | ((sel & 0x03) << 8);
        int h = data[2] | ((sel & 0x0C) << 6);
        if (sel & 0x10) w = -w;
        if (sel == 0xFF) m.symbology = 33;
        m.width = w;
        m.height = h;
        start = 3;
        if (w > 0 && h > 0) {
            modules.assign(static_cast<size_t>(w) * h, 0);
            for (size_t i = 0; i < modules.size() && start + i < size; ++i) modules[i] = data[start + i];
        }
    }
    m.modules = modules.empty() ? nullptr : modules.data();

    std::string text;
    QrAppendHeader header;
    const int rc = QrDecodeMatrix(&m, &text, &header);
    if (rc == 0) {
        if (header.present && (header.total < 1 || header.total > 16 || header.index > 15)) __builtin_trap();
    } else if (!text.empty()) {
        __builtin_trap();  // a failure must not hand out text
    }
    return 0;
}
