#include "hanxin/hx_entry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/binarize.h"
#include "hanxin/hx_locate.h"
#include "hanxin/hx_module.h"
#include "hanxin/hx_sample.h"
#include "hanxin/hx_small_finders.h"
#include "hanxin/hx_tables.h"

namespace pyxora {
namespace {

std::atomic<HanXinClock> g_clock{nullptr};
std::atomic<int64_t> g_budget{kHxFrameBudgetNs};
constexpr int64_t kNoDeadline = INT64_MAX;

int64_t Now()
{
    if (HanXinClock clock = g_clock.load(std::memory_order_relaxed)) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

HanXinClock SetHanXinClock(HanXinClock clock)
{
    return g_clock.exchange(clock);
}

int64_t SetHanXinBudget(int64_t nanoseconds)
{
    return g_budget.exchange(nanoseconds);
}

HanXinDetector::HanXinDetector(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
    : pixels_(pixels), width_(width), height_(height), stride_(stride < width ? width : stride)
{
    GrowArrayInit(&centres_, sizeof(ImagePoint));
    GrowArrayInit(&candidates_, sizeof(HanXinCandidate));
}

HanXinDetector::~HanXinDetector()
{
    GrowArrayFree(&centres_);
    GrowArrayFree(&candidates_);
}

bool HanXinDetector::OverBudget()
{
    return deadline_ != kNoDeadline && Now() > deadline_;
}

bool HanXinDetector::StopCheck(void* self)
{
    auto* d = static_cast<HanXinDetector*>(self);
    return d->candidates_.count >= size_t(kHxMaxCandidates) || d->OverBudget();
}

int HanXinDetector::FindFinders()
{
    HanXinFinderScanner scanner(pixels_, width_, height_, stride_);
    if (!scanner.ready()) return -4;
    const int found = scanner.CollectFinderCentres(&centres_);
    if (found == -4) return -4;
    return found > 0 ? 0 : -2;
}

int HanXinDetector::BuildCandidates()
{
    HanXinCandidateBuilder builder(pixels_, width_, height_, stride_);
    return builder.Build(&centres_, &candidates_, &HanXinDetector::StopCheck, this);
}

bool HanXinDetector::ReadCandidate(const HanXinCandidate& candidate, const HanXinLocation& at)
{
    const std::optional<HanXinVersionInfo> info = LookupVersionInfo(at.version, at.level);
    if (!info) return false;
    const int n = info->size;
    try {
        points_.resize(size_t(n) * size_t(n));
        modules_.resize(size_t(n) * size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const HanXinGridShape shape{n, info->r, info->k, info->m};
    auto read = [&](const HanXinCandidate& c, HxSmallGrid small) {
        if (!SampleHanXinGrid(pixels_, width_, height_, stride_, c, shape, points_.data(), modules_.data(), small)) {
            return false;
        }
        HanXinSymbol symbol;
        symbol.info = &*info;
        symbol.mask = at.mask;
        symbol.modules = modules_.data();
        symbol.size = n;
        int code = -2;
        try {
            code = DecodeHanXinSymbol(symbol);
        } catch (const std::bad_alloc&) {
            code = -4;
        }
        if (code != 0) return false;
        text_ = std::move(symbol.text);
        return true;
    };
    if (!smallModules_) return read(candidate, HxSmallGrid::kStandard);
    // Small modules: the squares' centres, then the alignment crossings of a symbol that has them,
    // then a missing fourth corner placed through the outer edges.
    if (read(candidate, HxSmallGrid::kSmallSquares)) return true;
    if (shape.m > 0 && read(candidate, HxSmallGrid::kSmallSquaresAndCrossings)) return true;
    HanXinCandidate completed{};
    return EstimateFourthCorner(pixels_, width_, height_, stride_, candidate, n, &completed) &&
           read(completed, HxSmallGrid::kSmallSquares);
}

int HanXinDetector::DecodeCandidates()
{
    const HanXinCandidate* list = GrowArrayItems<HanXinCandidate>(candidates_);
    const size_t count = std::min(candidates_.count, size_t(kHxMaxCandidates));
    for (size_t i = 0; i < count; ++i) {
        if (OverBudget()) return -2;
        HanXinLocation at;
        const bool known = smallModules_ && std::any_of(firstRound_.begin(), firstRound_.end(), [&](const auto& c) {
                               return std::memcmp(&c, &list[i], sizeof c) == 0;
                           });
        const bool located = !known && LocateHanXinCandidate(pixels_, width_, height_, stride_, list[i], &at.version,
                                                             &at.level, &at.mask);
        if (located && ReadCandidate(list[i], at)) return 0;
        if (!smallModules_) continue;
        HanXinLocation more[4];
        const int found = LocateHanXinByCorners(pixels_, width_, height_, stride_, list[i], more, 4);
        for (int k = 0; k < found; ++k) {
            const bool tried =
                located && more[k].version == at.version && more[k].level == at.level && more[k].mask == at.mask;
            if (!tried && ReadCandidate(list[i], more[k])) return 0;
        }
    }
    return -2;
}

int HanXinDetector::DecodeSmallModules()
{
    if (OverBudget()) return -2;
    const int added = CollectSmallFinderCentres(HxImage{pixels_, width_, height_, stride_}, &centres_);
    if (added < 0) return added;
    if (centres_.count < 2) return -2;
    // Candidates of the first round were located the usual way already.
    const HanXinCandidate* first = GrowArrayItems<HanXinCandidate>(candidates_);
    firstRound_.assign(first, first + std::min(candidates_.count, size_t(kHxMaxCandidates)));
    GrowArrayClear(&candidates_);
    HanXinCandidateBuilder builder(pixels_, width_, height_, stride_);
    builder.SetSmallModules(true);
    smallModules_ = true;
    if (builder.Build(&centres_, &candidates_, &HanXinDetector::StopCheck, this) <= 0) return -2;
    return DecodeCandidates();
}

int HanXinDetector::Detect()
{
    const int64_t budget = g_budget.load(std::memory_order_relaxed);
    deadline_ = budget > 0 ? Now() + budget : kNoDeadline;
    text_.clear();
    smallModules_ = false;
    GrowArrayClear(&centres_);
    GrowArrayClear(&candidates_);
    if (centres_.data == nullptr || candidates_.data == nullptr) return -4;
    const int b = BinarizeByBlocks(pixels_, width_, height_, stride_, width_ / 16, height_ / 16, 0, 255);
    if (b != 0) return b;
    const int f = FindFinders();
    if (f == -4) return f;
    const int read = f == 0 && BuildCandidates() > 0 ? DecodeCandidates() : -2;
    return read == -2 ? DecodeSmallModules() : read;
}

int32_t HanXinDecode(DecoderHandle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    if (image == nullptr || results == nullptr) return kDecodeMissing;
    if (image->tag != kDecodeImageTag) return kDecodeWrongTag;
    if (image->format != kImageFormatLuma8) return kDecodeBadFormat;
    if (image->height <= 0 || image->width <= 0) return kDecodeBadArgument;
    if (image->stride < image->width) image->stride = image->width;
    *results = nullptr;
    if (image->pixels == nullptr) return kDecodeMissing;
    if (image->width < 16 || image->height < 16) return kDecodeBadArgument;
    if (int64_t(image->height) * int64_t(image->stride) > (int64_t(1) << 31) ||
        int64_t(image->width) * int64_t(image->height) * 4 > (int64_t(1) << 31)) {
        return kDecodeBadArgument;
    }
    int status = kHxNothingFound;
    std::string text;
    try {
        HanXinDetector detector(image->pixels, image->width, image->height, image->stride);
        status = detector.Detect();
        if (status == kHxOk) text = detector.text();
    } catch (const std::bad_alloc&) {
        status = kHxOutOfMemory;
    } catch (...) {
        status = kHxNothingFound;
    }
    if (status != kHxOk) return HanXinModuleCode(status);
    DecodeResult* record = AllocDecodeResults(1);
    if (record == nullptr) return kDecodeNoMemory;
    if (SetDecodeResultText(record, text.data(), text.size(), kSymbologyHanXin) != kDecodeOk) {
        std::free(record);
        return kDecodeNoMemory;
    }
    record->symbology = kSymbologyHanXin;
    *results = record;
    image->symbology = kSymbologyHanXin;
    if (count != nullptr) *count = 1;
    return kDecodeOk;
}

}  // namespace pyxora
