// The Han Xin image decode: binarisation, finder search, candidates, and the loop that locates,
// samples and decodes one candidate after another until one decodes.
//
// The work of one frame is bounded: at most kHxMaxFinderCentres finder centres, at most
// kHxMaxCandidates candidates, and a time budget (kHxFrameBudgetNs on the steady clock) checked
// between candidate hypotheses and between candidates; a spent budget ends the search with -2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/grow.h"
#include "decode/module.h"
#include "hanxin/hx_codewords.h"
#include "hanxin/hx_finders.h"

namespace pyxora {

inline constexpr int kHxMaxCandidates = 64;
inline constexpr int64_t kHxFrameBudgetNs = 30'000'000;

// The clock the budget reads, in nanoseconds. Null restores the steady clock. Returns the previous
// clock (null for the steady clock). Tests that must not depend on speed install a clock that
// stands still.
using HanXinClock = int64_t (*)();
HanXinClock SetHanXinClock(HanXinClock clock);

// The frame budget in nanoseconds; 0 or less means none (decoding files, where the same image must
// give the same text however busy the machine is). Returns the previous budget.
int64_t SetHanXinBudget(int64_t nanoseconds);

// One image decode. The pixels are borrowed and binarised in place; Detect keeps a copy of the grey
// frame for a second reading of a candidate whose binarised modules did not decode.
class HanXinDetector {
public:
    HanXinDetector(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    ~HanXinDetector();
    HanXinDetector(const HanXinDetector&) = delete;
    HanXinDetector& operator=(const HanXinDetector&) = delete;

    // 0 with a decoded text; -5 for a size the binarisation refuses; -4 out of memory; -2 nothing
    // decoded.
    int Detect();
    const std::string& text() const { return text_; }

    // Steps of Detect, for tests.
    int FindFinders();
    int BuildCandidates();
    int DecodeCandidates();
    // When nothing decoded: the round of small modules (hx_small_round.h).
    int DecodeSmallModules();
    const GrowArray& centres() const { return centres_; }
    const GrowArray& candidates() const { return candidates_; }

private:
    bool OverBudget();
    static bool StopCheck(void* self);

    uint8_t* pixels_;
    int32_t width_, height_, stride_;
    GrowArray centres_;
    GrowArray candidates_;
    int64_t deadline_ = 0;
    std::vector<uint8_t> grey_;  // the frame before binarisation, stride = width; empty before Detect
    std::string text_;
};

// The `Decode` entry of the Han Xin module.
int32_t HanXinDecode(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count);

}  // namespace pyxora
