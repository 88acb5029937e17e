// The linear decoder's search: edge extraction on grey lines, start and stop candidates on every
// sixth line, groups of candidates across lines with a fitted line, start/stop pairs, and the
// reading of each pair by majority vote over sampling lines.
#pragma once

#include <cstdint>
#include <utility>

#include "decode/grow.h"
#include "linear/symbologies.h"

namespace pyxora::linear {

inline constexpr int kRunsOk = 0;
inline constexpr int kRunsBadArgument = -5;
inline constexpr int kRunsNoEdges = -7;

// Turns `length` grey values into run widths (light first, alternating) in `runs`, which holds
// `capacity` entries; `*count` receives their number. 0; -5 for a null argument, a length < 1 or a
// line with more runs than the capacity; -7 when the line has no edge.
int ExtractRunWidths(const uint8_t* line, int length, int32_t* runs, int capacity, int* count);

// As ExtractRunWidths, for a line read as if a light pixel (its highest value) stood before its
// first and after its last pixel: a bar touching either end stays a bar, after a light entry of
// width 0. The search reads its scan and sampling lines this way.
int ExtractRunWidthsLightEnds(const uint8_t* line, int length, int32_t* runs, int capacity, int* count);

// As ExtractRunWidthsLightEnds, with a valley kept when it lies more than a tenth of the line's
// range (instead of a fifth) below both peaks. A sampling line is taken this way when the regular
// edges do not hold its symbol.
int ExtractRunWidthsShallow(const uint8_t* line, int length, int32_t* runs, int capacity, int* count);

// As ExtractRunWidths, with the peak and valley depths measured against the grey range `lo`..`hi`
// (which holds the line's values) instead of the line's own: a line of noise or a faint shadow
// shows as few edges as its contrast is small beside that range. -5 also when the line's values
// leave the range or the range is empty.
int ExtractRunWidthsAgainst(const uint8_t* line, int length, int lo, int hi, int32_t* runs, int capacity, int* count);

// A per-frame time limit. Without a clock (or with a limit <= 0) it never expires.
class Deadline {
public:
    using Clock = int64_t (*)();  // nanoseconds, monotonic
    Deadline() = default;
    Deadline(Clock clock, int64_t budgetNs);
    bool Expired();
    bool expired() const { return expired_; }

private:
    Clock clock_ = nullptr;
    int64_t end_ = 0;
    bool expired_ = false;
};

// Caps that keep a frame's work bounded.
inline constexpr int kMaxCandidatesPerArray = 4096;
inline constexpr int kMaxGroupsPerArray = 512;
inline constexpr int kMaxPairsFormed = 256;
inline constexpr int kMaxPairsRead = 32;

struct Candidate {
    int32_t symbology;  // table order
    int32_t position;   // outer edge of the pattern along the line
    int32_t line;       // scan line coordinate
    int32_t width;      // character width handed back by the element reader
    bool splitGuard;    // read at a guard the regular edges merged into one bar (RetryAtGuards)
};

// Candidate and group kinds.
enum Kind : int { kForwardStart = 0, kReversedStart = 1, kReversedStop = 2, kForwardStop = 3 };
inline constexpr int kKindCount = 4;

struct Group {
    int32_t symbology;
    int32_t kind;
    int64_t widthSum;
    int32_t meanWidth;
    int32_t minPosition, maxPosition, minLine, maxLine;
    int64_t sumPosition, sumLine;
    double sumPosition2, sumLine2, sumPositionLine;
    int32_t members;
    int32_t splitGuards;  // members with splitGuard
    double b, c;          // fitted position = -(b * line) - c
};

struct Pair {
    const Group* start;  // in the frame's group lists, which no longer change once pairs are formed
    const Group* stop;
    double distance;
};

// Elements of one type on the C heap (GrowArray): an append that cannot grow the storage drops
// the element.
template<class T>
class GrowList {
public:
    GrowList() = default;
    GrowList(const GrowList&) = delete;
    GrowList& operator=(const GrowList&) = delete;
    ~GrowList() { GrowArrayFree(&array_); }

    bool Init() { return GrowArrayInit(&array_, sizeof(T)); }
    void Clear() { GrowArrayClear(&array_); }
    void Append(const T& item) { GrowArrayAppend(&array_, &item); }
    size_t size() const { return array_.count; }
    T* begin() { return GrowArrayItems<T>(array_); }
    T* end() { return begin() + size(); }
    const T* begin() const { return GrowArrayItems<T>(array_); }
    const T* end() const { return begin() + size(); }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }
    void Swap(GrowList& other) { std::swap(array_, other.array_); }
    // Keeps the first `n` elements.
    void Truncate(size_t n)
    {
        if (n < array_.count) array_.count = n;
    }

private:
    GrowArray array_;
};

// Candidates or groups of a frame: one list per scan orientation (0, 90) and kind.
template<class T>
class PerKind {
public:
    GrowList<T>& at(int orientation, int kind) { return lists_[orientation == 90 ? 1 : 0][kind]; }
    const GrowList<T>& at(int orientation, int kind) const { return lists_[orientation == 90 ? 1 : 0][kind]; }
    bool Init()
    {
        bool ok = true;
        for (auto& byKind : lists_)
            for (auto& list : byKind) ok = list.Init() && ok;
        return ok;
    }
    void Clear()
    {
        for (auto& byKind : lists_)
            for (auto& list : byKind) list.Clear();
    }
    void Swap(PerKind& other)
    {
        for (int o = 0; o < 2; ++o)
            for (int k = 0; k < kKindCount; ++k) lists_[o][k].Swap(other.lists_[o][k]);
    }

private:
    GrowList<T> lists_[2][kKindCount];
};

// The four pairings of start and stop groups, in reading order of their pairs.
inline constexpr int kPairingCount = 4;

// The search's state for one frame.
struct ScanContext {
    const uint8_t* image = nullptr;
    int32_t width = 0, height = 0, stride = 0;
    int orientation = 0;  // 0 scans rows, 90 columns
    bool enabled[kSymbologyCount] = {};
    FinishOptions options;
    int32_t* runs = nullptr;       // run widths, runCapacity entries
    int32_t* positions = nullptr;  // run starts, runCapacity entries
    int32_t runCapacity = 0;
    uint8_t* line = nullptr;  // sampled grey values, lineCapacity entries
    int32_t lineCapacity = 0;
    PerKind<Candidate> candidates;
    PerKind<Group> groups;
    GrowList<Pair> pairs[kPairingCount];  // orientation 0 then 90, each forward then reversed starts
    Deadline deadline;
    bool codabarOnePixel = false;  // Codabar read through CodabarOnePixelRow
    // The candidates of CodabarOnePixelRow, found on the first pass's scan lines when Codabar is on,
    // for the retry (see SearchFrame), which then needs no scan lines of its own.
    PerKind<Candidate> onePixelCodabar;
    int onePixelState = 0;  // 0 not yet set up, 1 ready (found with the first pass), -1 out of memory
    int pairsRead = 0;      // of kMaxPairsRead for the whole frame
};

// The best symbol of a frame; text on the C heap (or null).
struct ScanResult {
    int symbology = -1;  // table order
    char* text = nullptr;
    int length = 0;
};

void FindPatternCandidates(ScanContext& ctx);
void GroupCandidates(ScanContext& ctx);
void PairGroups(ScanContext& ctx);
// Reads the pairs in order; the best text goes to `result`. kDecodeOk, or kDecodeNoMemory when a
// vote table or text could not be allocated (what was read so far stays in `result`).
int ReadPairs(ScanContext& ctx, ScanResult& result);

// The four stages in order. When they read nothing, Codabar is on and a Codabar stop pattern was
// grouped over several lines, the search runs once more for Codabar alone with its start
// character's narrow bars allowed to be one pixel wide (a symbol of about one pixel per module),
// within what is left of the frame's pairs and time. A frame that still read nothing and is too
// thin across the scan direction for two scan lines has each of its lines read on its own.
int SearchFrame(ScanContext& ctx, ScanResult& result);

// Exposed for tests: the fitted position of a group at a line, and the pair ordering helpers.
double FittedPosition(const Group& g, double line);
void RefitGroup(Group& g);
// Whether two groups' fitted lines are aligned for a pair (the perpendicular test both ways).
bool GroupsAligned(const Group& start, const Group& stop);
// Distance of the line through two middles from the centre, with the integer steps of the search.
double MiddleLineDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t cx, int64_t cy);

}  // namespace pyxora::linear
