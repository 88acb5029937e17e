/*
 * Publishes the Han Xin decoder as one constant table of entry points, with small helpers for
 * status codes, names and freeing.
 */
#include "hanxin/hx_module.h"

#include "hanxin/hx_entry.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_status.h"

namespace pyxora {
namespace {

DecoderHandle CreateHanXinDecoder(int32_t)
{
    // The handle is a fixed non-zero value with no decoder state behind it, which is why
    // destroying it releases nothing.
    return reinterpret_cast<DecoderHandle>(uintptr_t{1});
}

int32_t DestroyHanXinDecoder(DecoderHandle)
{
    return kDecodeOk;
}

// The entries are positional, so their order must follow the fields of DecoderModule.
const DecoderModule kHanXinModule = {
    kDecoderModuleMagic,      kHanXinModuleNumber,
    kDecoderInterface,        kDecoderInterface,
    kSymbologyHanXin,         &HanXinSymbologyName,
    &DecoderEntryUnsupported, &DecoderEntryUnsupported,
    &CreateHanXinDecoder,     &DestroyHanXinDecoder,
    &HanXinDecodeMatrix,      &HanXinDecode,
    &HanXinFreeResults,       nullptr,
};

}  // namespace

int32_t HanXinModuleCode(int status)
{
    switch (status) {
    case kHxOk:
        return kDecodeOk;
    case kHxOutOfMemory:
        return kDecodeNoMemory;
    case kHxBadArguments:
        return kDecodeBadArgument;
    // Uncorrectable and bad-segment statuses end up here too; HxStatusName still tells them apart.
    default:
        return kDecodeNotFound;
    }
}

const char* HxStatusName(int status)
{
    switch (status) {
    case kHxOk:
        return "ok";
    case kHxNothingFound:
        return "nothing found";
    case kHxOutOfMemory:
        return "out of memory";
    case kHxBadArguments:
        return "bad arguments";
    case kHanXinUncorrectable:
        return "uncorrectable";
    case kHanXinBadSegment:
        return "bad segment";
    }
    // Reached by values without a case above, so the result is never null.
    return "other";
}

const char* HanXinSymbologyName(int32_t symbology)
{
    return symbology == kSymbologyHanXin ? "Chinese Information Code" : nullptr;
}

int32_t HanXinFreeResults(DecodeResult* results, int32_t count)
{
    return FreeDecodeResults(results, count);
}

// The table has static storage, so the pointer stays valid and must not be freed.
const DecoderModule* HanXin2D_Decoder()
{
    return &kHanXinModule;
}

}  // namespace pyxora
