/*
 * Finds and decodes a Han Xin symbol in one grey frame. HanXinDecode checks the image, runs a
 * HanXinDetector made for that call and wraps the text in a result record. Detect keeps a grey
 * copy, binarises the caller's pixels in place, collects finder centres, builds candidates from
 * them and tries each, first on the binarised pixels, then on the grey copy; if none decodes, a
 * round for small modules follows. One deadline, set at the start of Detect, covers these stages,
 * while the clock and the budget are shared by the whole process.
 */
#include "hanxin/hx_entry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/binarize.h"
#include "hanxin/hx_local_threshold.h"
#include "hanxin/hx_locate.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_module.h"
#include "hanxin/hx_sample.h"
#include "hanxin/hx_small_round.h"
#include "hanxin/hx_tables.h"

namespace pyxora {
namespace {

std::atomic<HanXinClock> g_clock{nullptr};
// Zero or less means no limit. Detect reads it once, so a change takes effect from the next frame.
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
    // A deadline already set was computed from the old clock, so clocks should be switched only
    // between frames.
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
    // Without a deadline the clock is not read at all.
    return deadline_ != kNoDeadline && Now() > deadline_;
}

bool HanXinDetector::StopCheck(void* self)
{
    auto* d = static_cast<HanXinDetector*>(self);
    // The candidate builder calls this with the detector as its context; it ends the building at
    // the candidate cap or the deadline.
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

int HanXinDetector::DecodeCandidates()
{
    const HanXinCandidate* list = GrowArrayItems<HanXinCandidate>(candidates_);
    const size_t count = std::min(candidates_.count, size_t(kHxMaxCandidates));
    std::vector<ImagePoint> points;
    std::vector<HxPointF> centres;
    std::vector<uint8_t> modules;
    // Marks the candidates whose grid could be sampled in the first pass; the grey pass skips the
    // others.
    std::vector<char> sampled(count, 0);
    // The block binarisation may have lost a blurred, low-contrast symbol: when no candidate decodes,
    // the module centres of each one that was sampled are read again from the grey frame, each
    // thresholded by its neighbourhood. The matrix decode checks that reading's own function
    // information against its size before its data.
    for (const bool fromGrey : {false, true}) {
        if (fromGrey && grey_.empty()) break;
        for (size_t i = 0; i < count; ++i) {
            if (OverBudget()) return -2;
            if (fromGrey && !sampled[i]) continue;
            int version = 0, level = 0, mask = 0;
            if (!LocateHanXinCandidate(pixels_, width_, height_, stride_, list[i], &version, &level, &mask)) continue;
            const std::optional<HanXinVersionInfo> info = LookupVersionInfo(version, level);
            if (!info) continue;
            const int n = info->size;
            try {
                points.resize(size_t(n) * size_t(n));
                centres.resize(size_t(n) * size_t(n));
                modules.resize(size_t(n) * size_t(n));
            } catch (const std::bad_alloc&) {
                // A failed allocation costs only this candidate, not the whole frame.
                continue;
            }
            const HanXinGridShape shape{n, info->r, info->k, info->m};
            if (!SampleHanXinGrid(pixels_, width_, height_, stride_, list[i], shape, points.data(), modules.data(),
                                  HxSmallGrid::kStandard, centres.data())) {
                continue;
            }
            sampled[i] = 1;
            if (fromGrey) {
                // The sampled values are replaced by a reading of the grey copy, whose rows are
                // packed, so its stride is the width.
                if (ThresholdModulesLocally(ImageView{grey_.data(), width_, height_, width_}, centres.data(), n,
                                            modules.data()) &&
                    DecodeHanXinModules(modules.data(), n, n, &text_) == 0) {
                    return 0;
                }
                continue;
            }
            // The symbol borrows info and modules, and decoding unmasks the modules in place;
            // sampling fills them afresh for the next candidate. Any failure, out of memory
            // included, just moves on to that candidate.
            HanXinSymbol symbol;
            symbol.info = &*info;
            symbol.mask = mask;
            symbol.modules = modules.data();
            symbol.size = n;
            if (DecodeHanXinSymbolInto(symbol, &text_) == 0) return 0;
        }
    }
    return -2;
}

int HanXinDetector::DecodeSmallModules()
{
    HxSmallRound round;
    round.pixels = pixels_;
    round.width = width_;
    round.height = height_;
    round.stride = stride_;
    round.centres = &centres_;
    round.firstRound = GrowArrayItems<HanXinCandidate>(candidates_);
    round.firstRoundCount = std::min(candidates_.count, size_t(kHxMaxCandidates));
    // A lambda without captures converts to a plain function pointer; the detector itself travels
    // in context.
    round.overBudget = [](void* self) { return static_cast<HanXinDetector*>(self)->OverBudget(); };
    round.context = this;
    return DecodeSmallModuleRound(round, &text_);
}

int HanXinDetector::Detect()
{
    const int64_t budget = g_budget.load(std::memory_order_relaxed);
    deadline_ = budget > 0 ? Now() + budget : kNoDeadline;
    text_.clear();
    GrowArrayClear(&centres_);
    GrowArrayClear(&candidates_);
    if (centres_.data == nullptr || candidates_.data == nullptr) return -4;
    try {
        // The grey values must be saved before the binarisation below overwrites them, or the
        // second pass would have nothing to read.
        grey_.resize(size_t(width_) * size_t(height_));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    for (int32_t y = 0; y < height_; ++y) {
        std::memcpy(grey_.data() + size_t(y) * size_t(width_), pixels_ + size_t(y) * size_t(stride_), size_t(width_));
    }
    // HanXinDecode refuses sides under 16, so neither quotient can be zero.
    const int b = BinarizeByBlocks(pixels_, width_, height_, stride_, width_ / 16, height_ / 16, 0, 255);
    if (b != 0) return b;
    const int f = FindFinders();
    if (f == -4) return f;
    const int read = f == 0 && BuildCandidates() > 0 ? DecodeCandidates() : -2;
    // The small-module round also runs when no finder or candidate turned up, since those cases
    // give -2 as well; only running out of memory or a binarisation error ends the frame earlier.
    return read == -2 ? DecodeSmallModules() : read;
}

int32_t HanXinDecode(DecoderHandle, int32_t*, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    if (image == nullptr || results == nullptr) return kDecodeMissing;
    if (image->tag != kDecodeImageTag) return kDecodeWrongTag;
    if (image->format != kImageFormatLuma8) return kDecodeBadFormat;
    if (image->height <= 0 || image->width <= 0) return kDecodeBadArgument;
    // The raised stride is written back into the caller's image.
    if (image->stride < image->width) image->stride = image->width;
    *results = nullptr;
    if (image->pixels == nullptr) return kDecodeMissing;
    if (image->width < 16 || image->height < 16) return kDecodeBadArgument;
    // The products are taken in 64 bits so that they cannot wrap before the comparison. With no
    // row padding, a square frame of 23170 a side passes (4 * 23170 * 23170 = 2147395600, under
    // 2147483648), while 23171 is refused.
    if (int64_t(image->height) * int64_t(image->stride) > (int64_t(1) << 31) ||
        int64_t(image->width) * int64_t(image->height) * 4 > (int64_t(1) << 31)) {
        return kDecodeBadArgument;
    }
    int status = kHxNothingFound;
    std::string text;
    // Exceptions become status codes here, so none reaches the caller through the decoder table.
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
    // The record is handed over only once its text is set, so a failure here leaves the results
    // place null.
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
