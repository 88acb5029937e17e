// The linear decoder's Decode on small arbitrary images: byte 0 and 1 give the width and height
// (1..64), byte 2 the extra stride, byte 3 switches (Codabar, Code 39 check and full ASCII, the
// Interleaved 2 of 5 check, EAN 13 off); the rest are the pixels, repeated to fill the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "linear/linear_module.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    const int32_t width = data[0] % 64 + 1;
    const int32_t height = data[1] % 64 + 1;
    const int32_t stride = width + data[2] % 8;
    const uint8_t flags = data[3];
    const uint8_t* pixels = data + 4;
    const size_t count = size - 4;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (size_t i = 0; i < image.size(); ++i) image[i] = pixels[i % count];

    LinearParams block = GlueLinearParams();
    block[linear_word::kCodabar] = flags & 1;
    block[linear_word::kCode39Check] = (flags >> 1) & 1;
    block[linear_word::kCode39FullAscii] = (flags >> 2) & 1;
    block[linear_word::kInterleaved25Check] = (flags >> 3) & 1;
    block[linear_word::kEan13] = (flags >> 4) & 1;
    block[linear_word::kUpcA] = (flags >> 5) & 1;

    const DecoderModule* m = Linear1D_Decoder();
    DecodeImage img;
    img.width = width;
    img.height = height;
    img.stride = stride;
    img.pixels = image.data();
    DecodeResult* results = nullptr;
    int32_t n = 0;
    const int32_t rc = m->Decode(m->CreateDecoder(0), block.data(), &img, &results, &n);
    if (rc == 0) {
        if (results == nullptr || n != 1 || results->text == nullptr || results->length <= 0 ||
            results->text[results->length] != '\0')
            __builtin_trap();
    } else if (results != nullptr || (rc != kLinearNoEdges && rc != kLinearNothingDecoded)) {
        __builtin_trap();
    }
    m->FreeResults(results, n);
    return 0;
}
