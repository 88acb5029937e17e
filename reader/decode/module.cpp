/*
 * Supplies what decoder modules share: stub entries, checks on images and parameter blocks, and
 * the handling of result records. A record array comes from AllocDecodeResults, gets its texts
 * through SetDecodeResultText and is released by FreeDecodeResults, with the memory on the C heap
 * throughout. The tag and version written at allocation are what the release tests before it
 * frees.
 */
#include "decode/module.h"

#include <cstdlib>
#include <cstring>

namespace pyxora {

int32_t DecoderEntryUnsupported(int32_t*)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported(const int32_t*)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported(DecoderHandle)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported(DecoderHandle, const ModuleMatrix*, DecodeResult**)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported(DecoderHandle, int32_t*, DecodeImage*, DecodeResult**, int32_t*)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported(DecodeResult*, int32_t)
{
    return kDecodeUnsupported;
}
int32_t DecoderEntryUnsupported()
{
    return kDecodeUnsupported;
}

DecodeResult* AllocDecodeResults(int32_t count)
{
    if (count <= 0) return nullptr;
    // calloc leaves text and extra null, so a record that was never filled can still be freed. It
    // does not run the member initialisers, so tag and version are set by hand.
    auto* records = static_cast<DecodeResult*>(std::calloc(static_cast<std::size_t>(count), sizeof(DecodeResult)));
    if (records == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        records[i].tag = kDecodeResultTag;
        records[i].version = kDecodeResultVersion;
    }
    return records;
}

int32_t SetDecodeResultText(DecodeResult* record, const char* text, std::size_t length, int32_t symbology)
{
    if (record == nullptr || (text == nullptr && length != 0)) return kDecodeMissing;
    // Keeps the length plus its NUL within int32_t.
    if (length > static_cast<std::size_t>(INT32_MAX) - 1) return kDecodeBadArgument;
    // The copy is made before the old text is freed, so a failed allocation leaves the record as
    // it was, and `text` may point into the record's own old buffer.
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return kDecodeNoMemory;
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    std::free(record->text);
    record->text = copy;
    record->length = static_cast<int32_t>(length);
    record->symbology = symbology;
    return kDecodeOk;
}

// `count` must be the number allocated: a smaller one leaves the later texts unfreed, and 0 frees
// the array alone.
int32_t FreeDecodeResults(DecodeResult* results, int32_t count)
{
    if (results == nullptr) return kDecodeOk;
    if (count < 0) return kDecodeBadArgument;
    // Every record is checked before any is freed, so a refused array is left whole.
    for (int32_t i = 0; i < count; ++i) {
        if (results[i].tag != kDecodeResultTag) return kDecodeWrongTag;
        if (results[i].version != kDecodeResultVersion) return kDecodeBadArgument;
    }
    for (int32_t i = 0; i < count; ++i) {
        DecodeResult& r = results[i];
        std::free(r.text);
        r.text = nullptr;
        std::free(r.extra);
        r.extra = nullptr;
        r.tag = 0;
    }
    std::free(results);
    return kDecodeOk;
}

int32_t CheckDecodeImage(DecodeImage* image)
{
    if (image == nullptr) return kDecodeMissing;
    if (image->tag != kDecodeImageTag) return kDecodeWrongTag;
    if (image->format != kImageFormatLuma8) return kDecodeBadFormat;
    if (image->width <= 0 || image->height <= 0 || image->pixels == nullptr) return kDecodeBadArgument;
    if (image->stride < image->width) image->stride = image->width;
    return kDecodeOk;
}

int32_t CheckParamsTag(const int32_t* params, int32_t tag)
{
    if (params == nullptr) return kDecodeMissing;
    // Only word 0 is read; the length of the block is up to the caller.
    if (params[0] != tag) return kDecodeWrongTag;
    return kDecodeOk;
}

}  // namespace pyxora
