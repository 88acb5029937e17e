/*
 * Gives a frame a further attempt at its Han Xin symbols by way of small corner patterns. Run
 * extends the caller's centre list, builds candidates from it and walks them in order. For each
 * candidate it gathers possible settings of version, level and mask, and Read turns a setting into
 * a sampled grid and tries to decode it. The first decode that succeeds ends the search. The
 * budget is asked between these steps, and the grid buffers are reused from one attempt to the
 * next.
 */
#include "hanxin/hx_small_round.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_entry.h"
#include "hanxin/hx_locate.h"
#include "hanxin/hx_sample.h"
#include "hanxin/hx_small_finders.h"
#include "hanxin/hx_tables.h"

namespace pyxora {
namespace {

// Holds the working state of one DecodeSmallModuleRound call. in_ is a reference, so the caller's
// HxSmallRound must outlive this object. Copying is deleted because the destructor frees
// candidates_.
class SmallRound {
public:
    explicit SmallRound(const HxSmallRound& in) : in_(in) { GrowArrayInit(&candidates_, sizeof(HanXinCandidate)); }
    ~SmallRound() { GrowArrayFree(&candidates_); }
    SmallRound(const SmallRound&) = delete;
    SmallRound& operator=(const SmallRound&) = delete;

    int Run(std::string* text);

private:
    bool OverBudget() const { return in_.overBudget != nullptr && in_.overBudget(in_.context); }
    // Stop callback for Build. Besides the budget it ends the building once candidates_ holds
    // kHxMaxCandidates, since Run looks at no more than that.
    static bool Stop(void* self)
    {
        auto* r = static_cast<SmallRound*>(self);
        return r->candidates_.count >= size_t(kHxMaxCandidates) || r->OverBudget();
    }
    // Compares byte for byte, so a candidate that differs from a first-round one in a single byte
    // counts as new and is located again.
    bool FirstRound(const HanXinCandidate& c) const
    {
        const HanXinCandidate* end = in_.firstRound + in_.firstRoundCount;
        return in_.firstRound != nullptr && std::any_of(in_.firstRound, end, [&](const HanXinCandidate& f) {
                   return std::memcmp(&f, &c, sizeof c) == 0;
               });
    }
    bool Read(const HanXinCandidate& candidate, const HanXinLocation& at, std::string* text);

    const HxSmallRound& in_;
    GrowArray candidates_;
    std::vector<ImagePoint> points_;
    std::vector<uint8_t> modules_;
};

// symbol.info points into the local copy `info` and symbol.modules into modules_, which the next
// attempt overwrites, so a symbol is used only within its own attempt.
bool SmallRound::Read(const HanXinCandidate& candidate, const HanXinLocation& at, std::string* text)
{
    const std::optional<HanXinVersionInfo> info = LookupVersionInfo(at.version, at.level);
    if (!info) return false;
    const int n = info->size;
    try {
        // One entry per module: version 10 has n = 41, so both buffers hold 1681. A failed
        // allocation counts as a failed reading, and Run goes on to the next.
        points_.resize(size_t(n) * size_t(n));
        modules_.resize(size_t(n) * size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const HanXinGridShape shape{n, info->r, info->k, info->m};
    auto read = [&](const HanXinCandidate& c, HxSmallGrid small) {
        if (!SampleHanXinGrid(in_.pixels, in_.width, in_.height, in_.stride, c, shape, points_.data(), modules_.data(),
                              small)) {
            return false;
        }
        HanXinSymbol symbol;
        symbol.info = &*info;
        symbol.mask = at.mask;
        symbol.modules = modules_.data();
        symbol.size = n;
        return DecodeHanXinSymbolInto(symbol, text) == 0;
    };
    // The squares' centres, then the alignment crossings of a symbol that has them, then a missing
    // fourth corner placed through the outer edges.
    if (read(candidate, HxSmallGrid::kSmallSquares)) return true;
    if (shape.m > 0 && read(candidate, HxSmallGrid::kSmallSquaresAndCrossings)) return true;
    HanXinCandidate completed{};
    return EstimateFourthCorner(in_.pixels, in_.width, in_.height, in_.stride, candidate, n, &completed) &&
           read(completed, HxSmallGrid::kSmallSquares);
}

int SmallRound::Run(std::string* text)
{
    if (candidates_.data == nullptr) return -4;
    if (OverBudget()) return -2;
    const int added = CollectSmallFinderCentres(
        HxImage{in_.pixels, in_.width, in_.height, in_.stride}, in_.centres,
        [](void* self) { return static_cast<const SmallRound*>(self)->OverBudget(); }, this);
    // Passes on -2 for a spent budget and -4 for lack of memory unchanged.
    if (added < 0) return added;
    if (in_.centres->count < 2) return -2;
    HanXinCandidateBuilder builder(in_.pixels, in_.width, in_.height, in_.stride);
    // Without a small square the small-module measures would build the first round's candidates
    // again.
    if (added == 0 && !builder.AnySmallSquare(*in_.centres)) return -2;
    builder.SetSmallModules(true);
    if (builder.Build(in_.centres, &candidates_, &SmallRound::Stop, this) <= 0) return -2;
    const HanXinCandidate* list = GrowArrayItems<HanXinCandidate>(candidates_);
    const size_t count = std::min(candidates_.count, size_t(kHxMaxCandidates));
    for (size_t i = 0; i < count; ++i) {
        if (OverBudget()) return -2;
        HanXinLocation at;
        // A first-round candidate skips this step and is tried through its corners alone.
        const bool located =
            !FirstRound(list[i]) && LocateHanXinCandidate(in_.pixels, in_.width, in_.height, in_.stride, list[i],
                                                          &at.version, &at.level, &at.mask);
        if (located && Read(list[i], at, text)) return 0;
        HanXinLocation more[4];
        const int found = LocateHanXinByCorners(in_.pixels, in_.width, in_.height, in_.stride, list[i], more, 4);
        for (int k = 0; k < found; ++k) {
            // When both ways of locating agree on version, level and mask, the grid would be the
            // same, so it is not read twice.
            const bool tried =
                located && more[k].version == at.version && more[k].level == at.level && more[k].mask == at.mask;
            if (!tried && Read(list[i], more[k], text)) return 0;
        }
    }
    return -2;
}

}  // namespace

int DecodeSmallModuleRound(const HxSmallRound& round, std::string* text)
{
    if (round.pixels == nullptr || round.centres == nullptr || text == nullptr || round.width <= 0 ||
        round.height <= 0) {
        return -2;
    }
    SmallRound r(round);
    return r.Run(text);
}

}  // namespace pyxora
