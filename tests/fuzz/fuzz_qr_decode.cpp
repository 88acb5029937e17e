// The QR decode entry on arbitrary images. Bytes 0 and 1 give the width and height (1..256 each);
// the rest are the pixels row after row, repeated to fill the image (0 when there are none).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qr/qr_module.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t width = data[0] + 1, height = data[1] + 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const size_t rest = size - 2;
    if (rest > 0)
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[2 + i % rest];
    const DecoderModule* module = QRCode2D_Decoder();
    DecoderHandle handle = module->CreateDecoder(0);
    if (handle == nullptr) return 0;
    DecodeImage image;
    image.width = width;
    image.height = height;
    image.stride = width;
    image.pixels = pixels.data();
    QrParams params{};
    params[qr_word::kTag] = kQrParamsTag;
    params[qr_word::kMergeParts] = 1;
    DecodeResult* results = nullptr;
    int32_t count = 0;
    module->Decode(handle, params.data(), &image, &results, &count);
    module->FreeResults(results, count);
    module->DestroyDecoder(handle);
    return 0;
}
