// The DataMatrix module's Decode on small arbitrary images: bytes 0 and 1 give the width and height
// (1..96), byte 2 the extra stride; the rest are the pixels, repeated to fill the image. Whatever
// zxing-cpp makes of them, the module returns one of its codes and a well-formed result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dm/dm_module.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const int32_t width = data[0] % 96 + 1;
    const int32_t height = data[1] % 96 + 1;
    const int32_t stride = width + data[2] % 8;
    const uint8_t* pixels = data + 3;
    const size_t count = size - 3;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (size_t i = 0; i < image.size(); ++i) image[i] = pixels[i % count];

    const DecoderModule* m = DataMatrix2D_Decoder();
    DecoderHandle handle = m->CreateDecoder(0);
    DecodeImage img;
    img.width = width;
    img.height = height;
    img.stride = stride;
    img.pixels = image.data();
    DecodeResult* results = nullptr;
    int32_t n = 0;
    const int32_t rc = m->Decode(handle, nullptr, &img, &results, &n);
    if (rc == kDecodeOk) {
        if (results == nullptr || n != 1 || results->text == nullptr || results->length < 0 ||
            results->text[results->length] != '\0' || results->symbology != kSymbologyDataMatrix)
            __builtin_trap();
    } else if (results != nullptr || n != 0 || (rc != kDecodeNotFound && rc != kDecodeNoMemory)) {
        __builtin_trap();
    }
    if (m->FreeResults(results, n) != kDecodeOk) __builtin_trap();
    m->DestroyDecoder(handle);
    return 0;
}
