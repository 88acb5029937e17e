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
#include "hanxin/hx_locate.h"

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

// One image decode. The pixels are borrowed and binarised in place.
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
    // When nothing decoded: the corner patterns of small modules join the centres, and the candidates
    // are built again with the small-module measures and decoded.
    int DecodeSmallModules();
    const GrowArray& centres() const { return centres_; }
    const GrowArray& candidates() const { return candidates_; }

private:
    bool OverBudget();
    // Samples and decodes the candidate as the located symbol; in the round of small corner patterns
    // also with the alignment crossings measured and, for a candidate with three corners, with its
    // fourth placed through the symbol's outer edges.
    bool ReadCandidate(const HanXinCandidate& candidate, const HanXinLocation& at);
    static bool StopCheck(void* self);

    uint8_t* pixels_;
    int32_t width_, height_, stride_;
    GrowArray centres_;
    GrowArray candidates_;
    int64_t deadline_ = 0;
    bool smallModules_ = false;  // the round of small corner patterns runs
    std::string text_;
    std::vector<HanXinCandidate> firstRound_;
    std::vector<ImagePoint> points_;
    std::vector<uint8_t> modules_;
};

// The `Decode` entry of the Han Xin module.
int32_t HanXinDecode(DecoderHandle handle, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count);

}  // namespace pyxora
