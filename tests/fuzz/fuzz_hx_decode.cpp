// HanXinDecode on arbitrary small images.
//
// Byte 0 and byte 1 give the width and height, (byte % 128) + 1 each, so 1..128; the low three bits
// of byte 2 add that many padding bytes to every row (the stride). The rest are the pixels, row
// after row over the whole stride, repeated to fill the image (0 when there are none).
//
// The frame budget reads a clock that stands still, so a finding does not depend on the machine's
// speed; the caps on finder centres and candidates bound the work of one frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hanxin/hx_entry.h"
#include "hanxin/hx_module.h"

using namespace pyxora;

namespace {

int64_t StandingClock()
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    SetHanXinClock(&StandingClock);
    const int32_t width = data[0] % 128 + 1, height = data[1] % 128 + 1;
    const int32_t stride = width + (data[2] & 7);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    const size_t rest = size - 3;
    if (rest > 0) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[3 + i % rest];
    }

    const DecoderModule* module = HanXin2D_Decoder();
    DecoderHandle handle = module->CreateDecoder(0);
    DecodeImage image;
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.pixels = pixels.data();
    DecodeResult* results = nullptr;
    int32_t count = 0;
    const int32_t rc = module->Decode(handle, nullptr, &image, &results, &count);
    if (image.stride != stride) __builtin_trap();  // a stride at least the width is kept
    if (rc == 0) {
        if (results == nullptr || count != 1 || results->text == nullptr || results->length < 0 ||
            results->text[results->length] != '\0' || results->symbology != 37) {
            __builtin_trap();
        }
    } else if (results != nullptr) {
        __builtin_trap();  // a failure hands out no result
    }
    if (module->FreeResults(results, rc == 0 ? count : 0) != 0) __builtin_trap();
    module->DestroyDecoder(handle);
    return 0;
}
