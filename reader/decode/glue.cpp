// The glue between the frame pipeline and the decoder modules: one decoder instance per frame.
#include <cstdlib>
#include <cstring>

#include "decode/module.h"

namespace pyxora {

// Returns 1 when Decode gives a non-negative code and any text could be copied, else 0. The
// caller's *text is written only when a copy was made, so a result of 1 can leave it untouched:
// set it to null before the call. The copy belongs to the caller and must be released to match
// alloc_text, or with free when alloc_text is null.
int DecodeWithModule(const DecoderModule* module, int32_t* params, uint8_t* luma, int32_t width, int32_t height,
                     char** text, TextAllocator alloc_text)
{
    // Only these two entries are required; FreeResults and DestroyDecoder may be null and are
    // tested where they are used.
    if (module == nullptr || module->CreateDecoder == nullptr || module->Decode == nullptr) return 0;

    DecoderHandle handle = module->CreateDecoder(0);

    DecodeImage image;
    image.tag = kDecodeImageTag;
    image.format = kImageFormatLuma8;
    image.symbology = 0;
    image.width = width;
    // The stride equals the width, so luma must hold its rows back to back without padding.
    image.stride = width;
    image.height = height;
    image.pixels = luma;

    DecodeResult* results = nullptr;
    const int32_t code = module->Decode(handle, params, &image, &results, nullptr);
    bool ok = code >= 0;

    // A result record is released even when Decode reported an error. The text is copied first
    // because the record may not be read after its release.
    if (results != nullptr) {
        if (ok && results->text != nullptr && text != nullptr) {
            if (results->length < 0) {
                ok = false;  // a record that cannot be right: nothing is handed out
            } else {
                const std::size_t n = static_cast<std::size_t>(results->length);
                // One extra byte holds the terminator: length 5 takes 6 bytes with the zero at
                // index 5, and length 0 gives an empty string rather than no string.
                void* raw = alloc_text != nullptr ? alloc_text(n + 1) : std::malloc(n + 1);
                if (raw == nullptr) {
                    ok = false;
                } else {
                    char* copy = static_cast<char*>(raw);
                    if (n != 0) std::memcpy(copy, results->text, n);
                    copy[n] = '\0';
                    *text = copy;
                }
            }
        }
        if (module->FreeResults != nullptr) module->FreeResults(results, 1);
    }

    if (module->DestroyDecoder != nullptr) module->DestroyDecoder(handle);
    return ok ? 1 : 0;
}

LinearParams GlueLinearParams()
{
    LinearParams p{};
    p[linear_word::kTag] = kLinearParamsTag;
    // This relies on the indices from kCode128 to kCodabar being contiguous. The zeros that follow
    // must stay after the loop, so that they win over the 1 for any index inside that range.
    for (std::size_t w = linear_word::kCode128; w <= linear_word::kCodabar; ++w) p[w] = 1;
    p[linear_word::kCode39Check] = 0;
    p[linear_word::kCode39FullAscii] = 0;
    p[linear_word::kInterleaved25Check] = 0;
    return p;
}

QrParams GlueQrParams()
{
    QrParams p{};
    p[qr_word::kTag] = kQrParamsTag;
    p[qr_word::kMergeParts] = 0;
    p[qr_word::kRestart] = 0;
    return p;
}

HanXinParams GlueHanXinParams()
{
    HanXinParams p{};
    p[hanxin_word::kTag] = kHanXinParamsTag;
    return p;
}

int DecodeBarcode(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text)
{
    // The block is built anew for each call, so nothing a module writes into it reaches the next
    // frame.
    LinearParams params = GlueLinearParams();
    return DecodeWithModule(set.linear, params.data(), luma, width, height, text, set.alloc_text);
}

int DecodeQR(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text)
{
    QrParams params = GlueQrParams();
    return DecodeWithModule(set.qr, params.data(), luma, width, height, text, set.alloc_text);
}

int DecodeHX(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text)
{
    HanXinParams params = GlueHanXinParams();
    return DecodeWithModule(set.hanxin, params.data(), luma, width, height, text, set.alloc_text);
}

int DecodeDM(const DecoderSet& set, uint8_t* luma, int32_t width, int32_t height, char** text)
{
    // This path passes no parameter block, so the module's Decode must accept a null params
    // pointer.
    return DecodeWithModule(set.datamatrix, nullptr, luma, width, height, text, set.alloc_text);
}

std::size_t Code128PrefixLength(const char* text, std::size_t length)
{
    // The length test comes first because three characters are read and the text need not be
    // terminated. "]C1AB" with length 5 gives 3, "]C2AB" gives 0.
    if (text == nullptr || length < 3) return 0;
    if (text[0] == ']' && text[1] == 'C' && (text[2] == '0' || text[2] == '1')) return 3;
    return 0;
}

}  // namespace pyxora
