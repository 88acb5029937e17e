#include "dm/dm_module.h"

#include <dmtx.h>

#include <cstdlib>

namespace pyxora {
namespace {

constexpr uint32_t kDmHandleTag = 0x444D7478u;

// The smallest symbols are 10 x 10 and 8 x 18 modules, so an image narrower or lower than 8 pixels
// holds none. libdmtx is not asked about such images: it aborts the process on the smallest ones.
constexpr int32_t kMinImageSide = 8;

struct DmDecoder {
  uint32_t tag;
};

const char* DmSymbologyName(int32_t symbology) {
  return symbology == kSymbologyDataMatrix ? "Data Matrix" : nullptr;
}

DecoderHandle DmCreateDecoder(int32_t) {
  auto* d = static_cast<DmDecoder*>(std::malloc(sizeof(DmDecoder)));
  if (d == nullptr) return nullptr;
  d->tag = kDmHandleTag;
  return d;
}

bool ValidHandle(DecoderHandle handle) {
  return handle != nullptr && static_cast<const DmDecoder*>(handle)->tag == kDmHandleTag;
}

int32_t DmDestroyDecoder(DecoderHandle handle) {
  if (!ValidHandle(handle)) return kDecodeBadArgument;
  auto* d = static_cast<DmDecoder*>(handle);
  d->tag = 0;
  std::free(d);
  return kDecodeOk;
}

// Owns the libdmtx objects of one decode.
struct DmtxScope {
  DmtxImage* image = nullptr;
  DmtxDecode* decode = nullptr;
  DmtxRegion* region = nullptr;
  DmtxMessage* message = nullptr;
  ~DmtxScope() {
    if (message != nullptr) dmtxMessageDestroy(&message);
    if (region != nullptr) dmtxRegionDestroy(&region);
    if (decode != nullptr) dmtxDecodeDestroy(&decode);
    if (image != nullptr) dmtxImageDestroy(&image);
  }
};

int32_t DmDecode(DecoderHandle handle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (results == nullptr || image == nullptr) return kDecodeMissing;
  *results = nullptr;
  if (!ValidHandle(handle)) return kDecodeBadArgument;
  const int32_t checked = CheckDecodeImage(image);
  if (checked != kDecodeOk) return checked;
  if (image->width < kMinImageSide || image->height < kMinImageSide) return kDecodeNotFound;

  const DmtxTime deadline = dmtxTimeAdd(dmtxTimeNow(), kDataMatrixTimeLimitMs);

  DmtxScope scope;
  scope.image = dmtxImageCreate(image->pixels, image->width, image->height, DmtxPack8bppK);
  if (scope.image == nullptr) return kDecodeNoMemory;
  if (dmtxImageSetProp(scope.image, DmtxPropRowPadBytes, image->stride - image->width) != DmtxPass ||
      dmtxImageSetProp(scope.image, DmtxPropImageFlip, DmtxFlipNone) != DmtxPass) {
    return kDecodeBadArgument;
  }
  scope.decode = dmtxDecodeCreate(scope.image, 1);
  if (scope.decode == nullptr) return kDecodeNoMemory;

  DmtxTime limit = deadline;
  while ((scope.region = dmtxRegionFindNext(scope.decode, &limit)) != nullptr) {
    scope.message = dmtxDecodeMatrixRegion(scope.decode, scope.region, DmtxUndefined);
    if (scope.message != nullptr) break;
    dmtxRegionDestroy(&scope.region);
    if (dmtxTimeExceeded(deadline)) break;
  }
  if (scope.message == nullptr) return kDecodeNotFound;

  const int length = scope.message->outputIdx;
  if (length < 0 || static_cast<std::size_t>(length) > scope.message->outputSize) return kDecodeNotFound;

  DecodeResult* record = AllocDecodeResults(1);
  if (record == nullptr) return kDecodeNoMemory;
  const int32_t set = SetDecodeResultText(record, reinterpret_cast<const char*>(scope.message->output),
                                          static_cast<std::size_t>(length), kSymbologyDataMatrix);
  if (set != kDecodeOk) {
    FreeDecodeResults(record, 1);
    return set;
  }
  *results = record;
  if (count != nullptr) *count = 1;
  return kDecodeOk;
}

const DecoderModule kDataMatrixModule = {
    kDecoderModuleMagic,
    3,
    kDecoderInterface,
    kDecoderInterface,
    kSymbologyDataMatrix,
    &DmSymbologyName,
    &DecoderEntryUnsupported,
    &DecoderEntryUnsupported,
    &DmCreateDecoder,
    &DmDestroyDecoder,
    nullptr,
    &DmDecode,
    &FreeDecodeResults,
    nullptr,
};

}  // namespace

const DecoderModule* DataMatrix2D_Decoder() { return &kDataMatrixModule; }

}  // namespace pyxora
