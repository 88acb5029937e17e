#include "linear/scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decode/lines.h"
#include "decode/module.h"

namespace pyxora::linear {

// ---- Edge extraction ----------------------------------------------------------------------------

namespace {

// The grey values of a line, optionally bordered by one light sample (the line's highest value)
// before its first and after its last pixel.
struct LineValues {
    const uint8_t* v;
    int length;
    int offset;  // 1 with the light border, else 0
    int hi;
    int size() const { return length + 2 * offset; }
    int operator[](int p) const
    {
        const int i = p - offset;
        return static_cast<unsigned>(i) < static_cast<unsigned>(length) ? v[i] : hi;
    }
};

// The same values already laid out with their border (if any) in one array.
struct PaddedValues {
    const uint8_t* v;
    int length;
    int offset;
    int size() const { return length + 2 * offset; }
    int operator[](int p) const { return v[p]; }
};

// Lines up to this length are copied with their light border onto the stack.
constexpr int kStackLine = 4096;

// Walks the raw peaks of a line: local maxima from the first change on, a plateau once at its
// first position when a fall follows it; position 0 when the line first falls, and the line's end
// when it rises into it.
template<typename Values>
class PeakWalker {
public:
    explicit PeakWalker(const Values& v) : v_(v), n_(v.size())
    {
        int i = 1;
        while (i < n_ && v_[i] == v_[0]) ++i;
        next_ = i;
        if (i < n_ && v_[i] < v_[0]) first_ = 0;
    }
    // Next peak position, or -1. A peak is the last rise before a fall (the first position of the
    // plateau it rises to), or the last rise when the line ends without falling again; the rise is
    // remembered without a branch, so only a fall after it stops the walk.
    int Next()
    {
        if (first_ >= 0) {
            const int p = first_;
            first_ = -1;
            return p;
        }
        int i = next_;
        int rise = rise_;
        for (; i < n_; ++i) {
            const int now = v_[i], before = v_[i - 1];
            if (now < before && rise >= 0) {
                next_ = i + 1;
                rise_ = -1;
                return rise;
            }
            rise = now > before ? i : rise;
        }
        next_ = n_;
        rise_ = -1;
        return rise;
    }

private:
    const Values& v_;
    int n_;
    int next_ = 1;
    int first_ = -1;
    int rise_ = -1;  // position of the last rise not yet followed by a fall
};

template<typename Values>
int RunsOf(const Values& line, int lo, int hi, int valleyPercent, int32_t* runs, int capacity, int* count,
           int stopAfter)
{
    const int length = line.length;
    const int range = hi - lo;
    const int t1 = (8 * range + 5) / 10;
    const int t2 = (valleyPercent * range + 50) / 100;

    PeakWalker<Values> walker(line);
    // Thinned peaks: a peak is dropped when the next raw peak is higher by more than T1.
    int pending = walker.Next();
    auto nextThinned = [&]() {
        while (pending >= 0) {
            const int p = pending;
            pending = walker.Next();
            if (pending >= 0 && line[pending] - line[p] > t1) continue;
            return p;
        }
        return -1;
    };

    int n = 0;
    int lastEdge = 0;
    // `at` is an index of `line`; the edge lies before pixel at - offset of the line itself.
    auto emitEdge = [&](int at) {
        if (n + 1 >= capacity) return false;
        const int edge = std::clamp(at - line.offset, 0, length);
        runs[n++] = edge - lastEdge;
        lastEdge = edge;
        return true;
    };
    auto fallingEdge = [&](int from, int to, int level) {
        for (int o = from; o < to; ++o)
            if (line[o] >= level && level >= line[o + 1]) return o + 1;
        return to;
    };
    auto risingEdge = [&](int from, int to, int level) {
        for (int o = from; o < to; ++o)
            if (line[o] <= level && level <= line[o + 1]) return o + 1;
        return to;
    };

    int cur = nextThinned();
    if (cur < 0) return kRunsNoEdges;
    int valley = -1;      // lowest position between cur and the last peak considered
    int scannedTo = cur;  // valley covers (cur, scannedTo]
    int prevValley = -1;  // valley emitted before cur, for its rising edge
    bool overflow = false;
    for (int next = nextThinned(); next >= 0; next = nextThinned()) {
        int lowest = valley >= 0 ? line[valley] : INT_MAX;
        for (int i = scannedTo + 1; i <= next; ++i) {
            const int value = line[i];
            if (value < lowest) {
                lowest = value;
                valley = i;
            }
        }
        scannedTo = next;
        const int vv = valley >= 0 ? line[valley] : 255;
        if (valley >= 0 && line[cur] - vv > t2 && line[next] - vv > t2) {
            if (prevValley >= 0) {
                const int level = (line[prevValley] + line[cur] + 1) / 2;
                if (!emitEdge(risingEdge(prevValley, cur, level))) {
                    overflow = true;
                    break;
                }
            }
            const int level = (line[cur] + vv + 1) / 2;
            if (!emitEdge(fallingEdge(cur, valley, level))) {
                overflow = true;
                break;
            }
            if (lastEdge > stopAfter) {  // the runs so far are final; the caller wants no more
                *count = n;
                return kRunsOk;
            }
            prevValley = valley;
            cur = next;
            valley = -1;
            scannedTo = cur;
        } else if (line[next] >= line[cur]) {
            cur = next;
            valley = -1;
            scannedTo = cur;
        }
    }
    if (overflow) return kRunsBadArgument;
    if (prevValley >= 0) {
        const int level = (line[prevValley] + line[cur] + 1) / 2;
        if (!emitEdge(risingEdge(prevValley, cur, level))) return kRunsBadArgument;
    }
    if (n == 0) return kRunsNoEdges;
    runs[n++] = length - lastEdge;
    *count = n;
    return kRunsOk;
}

// The lowest and highest value of a line, sixteen values at a time where the target has SSE2.
void LineRange(const uint8_t* values, int length, uint8_t* lo, uint8_t* hi)
{
    int i = 0;
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i low = _mm_set1_epi8(static_cast<char>(0xFF)), high = _mm_setzero_si128();
        for (; i + 16 <= length; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
            low = _mm_min_epu8(low, v);
            high = _mm_max_epu8(high, v);
        }
        alignas(16) uint8_t l[16], h[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
        for (int k = 0; k < 16; ++k) {
            *lo = std::min(*lo, l[k]);
            *hi = std::max(*hi, h[k]);
        }
    }
#endif
    for (; i < length; ++i) {
        *lo = std::min(*lo, values[i]);
        *hi = std::max(*hi, values[i]);
    }
}

// `minRange`: a line whose lowest and highest values lie fewer levels apart has no edges.
int ExtractRuns(const uint8_t* values, int length, int32_t* runs, int capacity, int* count, bool lightEnds,
                int valleyPercent, int stopAfter = INT_MAX, int minRange = 1)
{
    if (values == nullptr || runs == nullptr || count == nullptr || length < 1 || capacity < 1) return kRunsBadArgument;
    *count = 0;
    uint8_t lo = 255, hi = 0;
    LineRange(values, length, &lo, &hi);
    if (hi - lo < minRange) return kRunsNoEdges;
    if (!lightEnds)
        return RunsOf(PaddedValues{values, length, 0}, lo, hi, valleyPercent, runs, capacity, count, stopAfter);
    if (length + 2 > kStackLine)
        return RunsOf(LineValues{values, length, 1, hi}, lo, hi, valleyPercent, runs, capacity, count, stopAfter);
    uint8_t padded[kStackLine];
    padded[0] = hi;
    std::memcpy(padded + 1, values, static_cast<size_t>(length));
    padded[length + 1] = hi;
    return RunsOf(PaddedValues{padded, length, 1}, lo, hi, valleyPercent, runs, capacity, count, stopAfter);
}

// Valleys kept by the retry of EAN and UPC lines with a merged guard (see SplitMergedGuards): a
// blurred symbol's one-module spaces and bars rise and fall by a twentieth of the line's range.
constexpr int kFineValleyPercent = 5;
// Most merged guards split on one line (EAN 13 has three, two of them at its ends).
constexpr int kMaxGuardSplits = 8;

// A blurred EAN or UPC guard (bar, space and bar of one module each, the outer guards beside a
// quiet zone) can show its space only as a shallow rise inside one dark run, too shallow for any
// valley test the rest of the line could bear: printers often draw the long guard bars paler than
// the others, and blur fills their one-module space. Such a run is split in three when it is at
// least six pixels wide (two per module; on narrower modules blur leaves no trace of the space), a
// light run of at least twice its width lies beside it (the quiet zone holds seven modules or
// more), the highest pixel inside it stands at least 3 grey levels and a fortieth of the line's
// range above the lowest on each side, and the bar, space and bar it cuts into (at the middles
// between that rise and each side's lowest value) are each between half and one and a half of a
// third of the run. At most kMaxGuardSplits runs, the ones nearest the line's start, are split; the
// index of each split run's first bar goes to `at` and their number to `*splits`. The new count, or
// `count` when none is split (or `capacity` has no room for the new runs).
int SplitMergedGuards(const uint8_t* v, int length, int32_t* runs, int count, int capacity, int* at, int* splits)
{
    *splits = 0;
    uint8_t lo = 255, hi = 0;
    LineRange(v, length, &lo, &hi);
    const int range = hi - lo;
    struct Split {
        int j;
        int32_t bar1, space, bar2;
    };
    Split found[kMaxGuardSplits];
    int n = 0;
    int64_t position = runs[0];
    for (int j = 1; j < count && n < kMaxGuardSplits; j += 2) {
        const int64_t p = position;
        const int32_t w = runs[j];
        position += w;
        if (j + 1 < count) position += runs[j + 1];
        if (w < 6 || p + w > length) continue;
        const bool quietBefore = int64_t{runs[j - 1]} >= 2 * int64_t{w};
        const bool quietAfter = j + 1 < count && int64_t{runs[j + 1]} >= 2 * int64_t{w};
        if (!quietBefore && !quietAfter) continue;
        const uint8_t* r = v + p;
        int k = 1;
        for (int i = 2; i <= w - 2; ++i)
            if (r[i] > r[k]) k = i;
        int m1 = 0, m2 = k + 1;
        for (int i = 1; i < k; ++i)
            if (r[i] <= r[m1]) m1 = i;
        for (int i = k + 2; i < w; ++i)
            if (r[i] < r[m2]) m2 = i;
        const int depth = r[k] - std::max(r[m1], r[m2]);
        if (depth < 3 || depth * 40 < range) continue;
        const int rise = (r[m1] + r[k] + 1) / 2, fall = (r[m2] + r[k] + 1) / 2;
        int e1 = m1 + 1;
        while (e1 < k && r[e1] < rise) ++e1;
        int e2 = k + 1;
        while (e2 < m2 && r[e2] > fall) ++e2;
        const int32_t parts[3] = {e1, e2 - e1, w - e2};
        bool fits = true;
        for (const int32_t part : parts) fits = fits && part * 6 >= w && part * 2 <= w;
        if (fits) found[n++] = {j, parts[0], parts[1], parts[2]};
    }
    if (n == 0 || count + 2 * n > capacity) return count;
    // Moved up from the end, each run by two places per split before it.
    int to = count + 2 * n;
    for (int s = n - 1, from = count - 1; s >= 0; --s) {
        for (; from > found[s].j; --from) runs[--to] = runs[from];
        runs[--to] = found[s].bar2;
        runs[--to] = found[s].space;
        runs[--to] = found[s].bar1;
        --from;
    }
    for (int s = 0; s < n; ++s) at[s] = found[s].j + 2 * s;
    *splits = n;
    return count + 2 * n;
}

// The first bars of the bar, space, bar triples among `runs` (of the line `v`, `length` samples)
// that look like an EAN or UPC outer guard whose space the regular edges cannot show: at least six
// pixels wide, no part wider than half of them, a light run of at least twice their width before
// or after (the quiet zone), and a space whose highest pixel stands less than a fifth of the line's
// range above the lowest pixel of either bar. At most kMaxGuardSplits, the ones nearest the line's
// start; their number.
int ShallowGuards(const uint8_t* v, int length, const int32_t* runs, int count, int* at)
{
    uint8_t lo = 255, hi = 0;
    LineRange(v, length, &lo, &hi);
    const int range = hi - lo;
    int n = 0;
    int64_t position = runs[0];
    for (int j = 1; j + 2 < count && n < kMaxGuardSplits; j += 2) {
        const int64_t p = position;
        position += runs[j];
        if (j + 1 < count) position += runs[j + 1];
        const int64_t w = int64_t{runs[j]} + runs[j + 1] + runs[j + 2];
        if (w < 6 || 2 * runs[j] > w || 2 * runs[j + 1] > w || 2 * runs[j + 2] > w || p + w > length) continue;
        if (runs[j - 1] < 2 * w && (j + 3 >= count || runs[j + 3] < 2 * w)) continue;
        const uint8_t* r = v + p;
        const int spaceFrom = runs[j], spaceTo = runs[j] + runs[j + 1];
        const int bar1 = *std::min_element(r, r + spaceFrom);
        const int space = *std::max_element(r + spaceFrom, r + spaceTo);
        const int bar2 = *std::min_element(r + spaceTo, r + w);
        if ((space - std::max(bar1, bar2)) * 5 < range) at[n++] = j;
    }
    return n;
}

}  // namespace

int ExtractRunWidths(const uint8_t* line, int length, int32_t* runs, int capacity, int* count)
{
    return ExtractRuns(line, length, runs, capacity, count, false, 20);
}

int ExtractRunWidthsLightEnds(const uint8_t* line, int length, int32_t* runs, int capacity, int* count)
{
    return ExtractRuns(line, length, runs, capacity, count, true, 20);
}

int ExtractRunWidthsShallow(const uint8_t* line, int length, int32_t* runs, int capacity, int* count)
{
    return ExtractRuns(line, length, runs, capacity, count, true, 10);
}

int ExtractRunWidthsAgainst(const uint8_t* line, int length, int lo, int hi, int32_t* runs, int capacity, int* count)
{
    if (line == nullptr || runs == nullptr || count == nullptr || length < 1 || capacity < 1 || lo < 0 || hi > 255 ||
        lo >= hi)
        return kRunsBadArgument;
    *count = 0;
    uint8_t lineLo = 255, lineHi = 0;
    LineRange(line, length, &lineLo, &lineHi);
    if (lineLo < lo || lineHi > hi) return kRunsBadArgument;
    if (lineLo == lineHi) return kRunsNoEdges;
    return RunsOf(PaddedValues{line, length, 0}, lo, hi, 20, runs, capacity, count, INT_MAX);
}

// ---- Deadline --------------------------------------------------------------------------------

Deadline::Deadline(Clock clock, int64_t budgetNs) : clock_(budgetNs > 0 ? clock : nullptr)
{
    if (clock_ == nullptr) return;
    const int64_t now = clock_();
    end_ = now > INT64_MAX - budgetNs ? INT64_MAX : now + budgetNs;
}

bool Deadline::Expired()
{
    if (expired_) return true;
    if (clock_ != nullptr && clock_() >= end_) expired_ = true;
    return expired_;
}

// ---- Candidates -------------------------------------------------------------------------------

namespace {

const SymbologyRow& RowOf(const ScanContext& ctx, int symbology)
{
    return ctx.codabarOnePixel && symbology == kCodabar ? CodabarOnePixelRow() : Row(symbology);
}

// EAN 13, EAN 8 and UPC E (UPC A is read as EAN 13).
bool EanFamily(int symbology)
{
    return symbology == kEan13 || symbology == kEan8 || symbology == kUpcE;
}

void AddCandidate(GrowList<Candidate>& list, int symbology, int32_t position, int32_t line, int64_t width,
                  bool splitGuard)
{
    if (list.size() >= static_cast<size_t>(kMaxCandidatesPerArray)) return;
    list.Append({symbology, position, line, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), splitGuard});
}

// Code 93 has no quiet zone, so its start and stop tests run at every dark run. Both accept only
// the start/stop character (1 1 1 1 4 1, and a closing bar for the stop), whose fifth element is
// the widest of its neighbours (the readers' consistency test) and takes four of the pattern's
// m modules (nine, or ten with the closing bar). Every rounding but the first carries the
// remainder of the element before, which stays below one module, and may round this element the
// other way once, so a count of four needs m * wide > 2.5 modules' worth of the pattern's width f
// (the first rounding needs 3.5). A run failing this cannot pass the test, so it is not read.
//
// Beyond that, only a rounding that gives the pattern's counts can pass, so the reader's roundings
// are followed here without their lookups, consistency test and errors: every element rounded by
// itself; the error carried forward, then again with the element of the largest remainder rounded
// the other way; and the same backward. A run none of whose roundings gives the counts is not read.
[[gnu::always_inline]] inline bool Code93StartStopPossible(const int32_t* runs, int n, bool backward)
{
    auto at = [&](int i) { return int64_t{backward ? runs[n - 1 - i] : runs[i]}; };
    const int64_t wide = at(4);
    if (wide < at(3) || wide < at(5)) return false;
    int64_t f = 0;
    for (int i = 0; i < n; ++i) f += at(i);
    const int64_t modules = n == 6 ? 9 : 10;
    if (2 * modules * wide <= 5 * f) return false;
    static constexpr int kCounts[7] = {1, 1, 1, 1, 4, 1, 1};
    constexpr int kWidest = 4;
    // The reader's rounding of `scaled` (a width times m): up to one beyond the widest.
    auto count = [&](int64_t scaled) {
        int c = 1;
        while (c <= kWidest + 1 && 2 * scaled >= (2 * int64_t{c} + 1) * f) ++c;
        return c;
    };
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = std::min(count(at(i) * modules), kWidest) == kCounts[i];
    if (same) return true;
    // The carried rounding as the reader does it; false when it fails. Sets `same` and, with
    // `largest`, the element of the largest remainder (the first in line order of equals).
    auto carried = [&](bool forward, int flip, int* largest) {
        int64_t carry = 0, largestSize = -1;
        same = true;
        for (int step = 0; step < n; ++step) {
            const int i = forward ? step : n - 1 - step;
            const int64_t s = at(i) * modules + carry;
            int c = count(s);
            if (c > kWidest + 1) return false;
            int64_t r = s - c * f;
            if (i == flip) {
                if (r > 0)
                    ++c;
                else if (r < 0)
                    --c;
                else
                    return false;
                r = s - c * f;
            }
            if (c < 1 || c > kWidest) return false;
            same = same && c == kCounts[i];
            carry = r;
            if (largest != nullptr) {
                const int64_t size = std::llabs(r);
                if (forward ? size > largestSize : size >= largestSize) {
                    largestSize = size;
                    *largest = i;
                }
            }
        }
        return true;
    };
    for (const bool forward : {true, false}) {
        int largest = 0;
        if (!carried(forward, -1, &largest)) continue;
        if (same) return true;
        if (carried(forward, largest, nullptr) && same) return true;
    }
    return false;
}

// The start and stop tests of Code 128 and Code 39 accept a few characters only, and the
// readers' consistency test lets a rounding give those counts only when the widths are ordered
// as the counts are between elements of different counts: Code 128's starts (2 1 1 4 1 2,
// 2 1 1 2 1 4, 2 1 1 2 3 2) need w0 >= w1 and w2 <= w3, its stop (2 3 3 1 1 1 2) w0 <= w1,
// w2 >= w3 and w5 <= w6, Code 39's star (1 2 1 1 2 1 2 1 1) the order of its wide elements.
// Code 93 as above. Patterns failing these are not read. `n` elements, natural order unless
// `backward`.
[[gnu::always_inline]] inline bool PatternPossible(int symbology, const int32_t* runs, int n, ReadType type,
                                                   bool backward)
{
    auto at = [&](int i) { return backward ? runs[n - 1 - i] : runs[i]; };
    switch (symbology) {
    case kCode128:
        if (type == ReadType::kStart) return at(0) >= at(1) && at(2) <= at(3);
        return at(0) <= at(1) && at(2) >= at(3) && at(5) <= at(6);
    case kCode39:
        return at(0) <= at(1) && at(1) >= at(2) && at(3) <= at(4) && at(4) >= at(5) && at(5) <= at(6) && at(6) >= at(7);
    case kCode93:
        return Code93StartStopPossible(runs, n, backward);
    default:
        return true;
    }
}

// The retry of a line at its merged guards (see RetryAtGuards): the EAN and UPC start or stop tests
// at the listed dark runs only.
struct GuardRetry {
    const int* at;
    int guards;
    bool starts, stops;
    bool Takes(int j) const
    {
        for (int s = 0; s < guards; ++s)
            if (at[s] == j) return true;
        return false;
    }
};

// Finds the start and stop candidates of the enabled rows among a line's runs; with `onePixel`
// (a PerKind of the context, or null), those of CodabarOnePixelRow too, into it. With `retry`,
// only those it names.
void ScanRunList(ScanContext& ctx, const int32_t* runs, int count, int32_t lineCoord, int32_t length, bool reversed,
                 PerKind<Candidate>* onePixel, const GuardRetry* retry = nullptr)
{
    const int startKind = reversed ? kReversedStart : kForwardStart;
    const int stopKind = reversed ? kReversedStop : kForwardStop;
    // The enabled rows, looked up once for the line rather than at every run.
    struct Active {
        int symbology;
        const SymbologyRow* row;
        int startElements, stopElements;
        int64_t outerStartBar, quietBefore, outerStopBar, quietAfter;
        GrowList<Candidate>* starts;
        GrowList<Candidate>* stops;
    };
    Active active[kSymbologyCount + 1], open[kSymbologyCount + 1], nearest[kSymbologyCount + 1];
    int actives = 0, opens = 0, nearests = 0;
    // Each row's smaller quiet zone over its outer bar (q / o, of the start and the stop): a light
    // run before of at most that many widths of the dark run passes neither of the row's tests. The
    // smallest of these (`least`) and the next larger one (`second`) split the rows: before a light
    // run that passes `second` every row is asked, before one that passes only `least` the rows of
    // that ratio (`nearest`), and before any other only the rows without a quiet zone (`open`).
    struct Ratio {
        int64_t q = 1, o = 0;  // o == 0: none
        bool Below(const Ratio& r) const { return r.o == 0 || q * r.o < r.q * o; }
        bool Passes(int64_t before, int64_t width) const { return before * o > q * width; }
    };
    Ratio ratios[kSymbologyCount + 1];
    Ratio least, second;
    for (int k = 0; k < kSymbologyCount + 1; ++k) {
        // The last entry: Codabar's one-pixel row, into `onePixel`.
        const bool extra = k == kSymbologyCount;
        const int s = extra ? kCodabar : k;
        if (!ctx.enabled[s] || (extra && onePixel == nullptr) || (retry != nullptr && (extra || !EanFamily(s))))
            continue;
        const SymbologyRow& row = extra ? CodabarOnePixelRow() : RowOf(ctx, s);
        PerKind<Candidate>& lists = extra ? *onePixel : ctx.candidates;
        const Geometry& g = row.geometry;
        // A row without a quiet zone (Code 93) still needs a light run before its start and after its
        // stop wider than the pattern's own one-module outer bar. A light run no wider than that is
        // the size of a space among bars, far from the ten modules its printers leave; without the
        // test the start and stop tests ran at every dark run of a noisy line and filled the frame
        // with pairs of noise, each read over dozens of sampling lines.
        const int64_t quietBefore = std::max(g.quietBefore, g.outerStartBar);
        const int64_t quietAfter = std::max(g.quietAfter, g.outerStopBar);
        const Active entry{s,
                           &row,
                           g.startElements + g.elements,
                           g.stopElements + g.elements,
                           g.outerStartBar,
                           quietBefore,
                           g.outerStopBar,
                           quietAfter,
                           &lists.at(ctx.orientation, startKind),
                           &lists.at(ctx.orientation, stopKind)};
        if (quietBefore <= 0 || quietAfter <= 0 || g.outerStartBar <= 0 || g.outerStopBar <= 0) {
            open[opens++] = entry;
            active[actives++] = entry;
            continue;
        }
        Ratio r{quietBefore, g.outerStartBar};
        if (Ratio{quietAfter, g.outerStopBar}.Below(r)) r = {quietAfter, g.outerStopBar};
        ratios[actives] = r;
        active[actives++] = entry;
        if (r.Below(least)) {
            if (least.o != 0) second = least;
            least = r;
        } else if (least.Below(r) && r.Below(second)) {
            second = r;
        }
    }
    for (int a = 0; a < actives; ++a)
        if (ratios[a].o == 0 || !least.Below(ratios[a])) nearest[nearests++] = active[a];
    int64_t position = runs[0];
    for (int j = 1; j < count; j += 2) {
        // EAN 13, EAN 8 and UPC E read their start (and the first two their stop) the same way: one
        // reading serves them all at this run. The quiet zone tests (light run before > quiet zone x
        // outer bar / its modules, the quotient truncated) are taken multiplied out: for widths, which
        // are never negative, b > floor(a / o) exactly when b x o > a.
        if (retry != nullptr && !retry->Takes(j)) {
            position += runs[j];
            if (j + 1 < count) position += runs[j + 1];
            continue;
        }
        ElementRead eanStart, eanStop;
        bool haveEanStart = false, haveEanStop = false;
        const int64_t before = j == 1 ? 0 : runs[j - 1];
        const bool all = j == 1 || second.o == 0 || second.Passes(before, runs[j]);
        const bool near = !all && least.o != 0 && least.Passes(before, runs[j]);
        const Active* const list = all ? active : near ? nearest : open;
        const int listed = all ? actives : near ? nearests : opens;
        for (int a = 0; a < listed; ++a) {
            const Active& entry = list[a];
            const int s = entry.symbology;
            const SymbologyRow& row = *entry.row;
            const bool ean = EanFamily(s);
            if ((retry == nullptr || retry->starts) && entry.startElements + j < count &&
                (j == 1 || before * entry.outerStartBar > entry.quietBefore * runs[j]) &&
                PatternPossible(s, runs + j, entry.startElements, ReadType::kStart, false)) {
                if (ean && !haveEanStart) {
                    eanStart = row.ops.readElements(runs + j, ReadType::kStart, false);
                    haveEanStart = true;
                }
                const ElementRead r = ean ? eanStart : row.ops.readElements(runs + j, ReadType::kStart, false);
                if (row.ops.startTest(r.value)) {
                    const int64_t pos = reversed ? length - position : position;
                    AddCandidate(*entry.starts, s, static_cast<int32_t>(pos), lineCoord, r.width, retry != nullptr);
                }
            }
            if ((retry == nullptr || retry->stops) && entry.stopElements + j < count &&
                (j == 1 || before * entry.outerStopBar > entry.quietAfter * runs[j]) &&
                PatternPossible(s, runs + j, entry.stopElements, ReadType::kStop, true)) {
                const bool sharedStop = s == kEan13 || s == kEan8;
                if (sharedStop && !haveEanStop) {
                    eanStop = row.ops.readElements(runs + j, ReadType::kStop, true);
                    haveEanStop = true;
                }
                const ElementRead r = sharedStop ? eanStop : row.ops.readElements(runs + j, ReadType::kStop, true);
                if (row.ops.stopTest(r.value)) {
                    const int64_t pos = reversed ? length - position : position;
                    AddCandidate(*entry.stops, s, static_cast<int32_t>(pos), lineCoord, r.width, retry != nullptr);
                }
            }
        }
        position += runs[j];
        if (j + 1 < count) position += runs[j + 1];
    }
}

// Whether the candidates of `kind` from index `from` on hold an EAN or UPC one.
bool EanCandidateSince(ScanContext& ctx, int kind, size_t from)
{
    const GrowList<Candidate>& list = ctx.candidates.at(ctx.orientation, kind);
    for (size_t i = from; i < list.size(); ++i)
        if (EanFamily(list[i].symbology)) return true;
    return false;
}

// A scan line that showed one end of an EAN or UPC symbol (its start read forward and its stop
// read backward belong together, as do its stop read forward and its start read backward) but
// not the other may hold the other end's guard merged into one dark run by blur. Such a line is
// taken again with shallow valleys kept and its merged guards split (SplitMergedGuards), and the
// missing end's tests run alone at the guards that this shows and the regular runs did not
// (ShallowGuards, inside one regular dark run). `before` holds the candidate counts of each kind
// before the line was read; true when a candidate was added.
bool RetryAtGuards(ScanContext& ctx, const uint8_t* values, int32_t length, int32_t lineCoord, int regularCount,
                   const size_t* before)
{
    bool has[kKindCount];
    for (int k = 0; k < kKindCount; ++k) has[k] = EanCandidateSince(ctx, k, before[k]);
    const bool forwardStarts = has[kReversedStop] && !has[kForwardStart];
    const bool forwardStops = has[kReversedStart] && !has[kForwardStop];
    const bool reversedStarts = has[kForwardStop] && !has[kReversedStart];
    const bool reversedStops = has[kForwardStart] && !has[kReversedStop];
    if (!forwardStarts && !forwardStops && !reversedStarts && !reversedStops) return false;
    // The regular runs (reversed by the backward reading) give the ends of their dark runs, kept in
    // ctx.positions as (end, start) pairs from the line's start. A line is left when none of those
    // dark runs could be a merged guard: at least four pixels wide, with a light run at least as
    // wide before it in the direction the missing end's tests read (in these reversed runs, after
    // it for the forward tests).
    int32_t* ends = ctx.positions;
    int dark = 0;
    int64_t edge = length;
    bool merged = false;
    const bool forward = forwardStarts || forwardStops, backward = reversedStarts || reversedStops;
    for (int i = 0; i < regularCount; ++i) {
        if (i % 2 == 1) {
            ends[2 * dark] = static_cast<int32_t>(edge - ctx.runs[i]);
            ends[2 * dark + 1] = static_cast<int32_t>(edge);
            ++dark;
            const int32_t w = ctx.runs[i];
            merged = merged || (w >= 4 && ((forward && i + 1 < regularCount && ctx.runs[i + 1] >= w) ||
                                           (backward && ctx.runs[i - 1] >= w)));
        }
        edge -= ctx.runs[i];
    }
    if (!merged) return false;
    std::reverse(ends, ends + 2 * dark);
    int count = 0;
    if (ExtractRuns(values, length, ctx.runs, ctx.runCapacity, &count, true, kFineValleyPercent) != kRunsOk)
        return false;
    int at[kMaxGuardSplits];
    int splits = 0;
    count = SplitMergedGuards(values, length, ctx.runs, count, ctx.runCapacity, at, &splits);
    int guards = ShallowGuards(values, length, ctx.runs, count, at);
    // Only a guard that the regular runs took for one bar as well (within a pixel) is tested again.
    int kept = 0;
    for (int g = 0, d = 0; g < guards; ++g) {
        int64_t from = 0;
        for (int i = 0; i < at[g]; ++i) from += ctx.runs[i];
        const int64_t to = from + ctx.runs[at[g]] + ctx.runs[at[g] + 1] + ctx.runs[at[g] + 2];
        while (d < dark && ends[2 * d] < to - 1) ++d;
        if (d < dark && ends[2 * d + 1] <= from + 1) at[kept++] = at[g];
    }
    guards = kept;
    if (guards == 0) return false;
    size_t after[kKindCount];
    for (int k = 0; k < kKindCount; ++k) after[k] = ctx.candidates.at(ctx.orientation, k).size();
    if (forwardStarts || forwardStops) {
        const GuardRetry retry{at, guards, forwardStarts, forwardStops};
        ScanRunList(ctx, ctx.runs, count, lineCoord, length, false, nullptr, &retry);
    }
    if (reversedStarts || reversedStops) {
        std::reverse(ctx.runs, ctx.runs + count);
        for (int g = 0; g < guards; ++g) at[g] = count - 3 - at[g];
        const GuardRetry retry{at, guards, reversedStarts, reversedStops};
        ScanRunList(ctx, ctx.runs, count, lineCoord, length, true, nullptr, &retry);
    }
    for (int k = 0; k < kKindCount; ++k)
        if (ctx.candidates.at(ctx.orientation, k).size() != after[k]) return true;
    return false;
}

// A guard found at a split on some lines where regular candidates of the same kind found it on
// others is no merged guard but a line through damage or a cover over the symbol (which is
// read, or not, from its regular candidates): those split-guard candidates within six scan lines
// and a character's width of a regular EAN or UPC candidate of their kind are dropped.
void DropGuardsFoundRegularly(ScanContext& ctx)
{
    for (int kind = 0; kind < kKindCount; ++kind) {
        GrowList<Candidate>& list = ctx.candidates.at(ctx.orientation, kind);
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const Candidate c = list[i];
            bool found = false;
            for (size_t k = 0; c.splitGuard && k < list.size() && !found; ++k) {
                const Candidate& r = list[k];
                found = !r.splitGuard && EanFamily(r.symbology) && std::abs(int64_t{r.line} - c.line) <= 36 &&
                        std::abs(int64_t{r.position} - c.position) <= c.width;
            }
            if (!found) list[kept++] = c;
        }
        list.Truncate(kept);
    }
}

}  // namespace

// A scan line whose darkest and lightest pixels lie fewer grey levels apart than this crosses no
// print: it runs over paper or background, and its edges are the camera's noise (a sensor's noise
// on a flat grey spans about 20 levels along a line), which the start and stop tests would
// otherwise read at every run. The lines sampled across a pair keep every edge.
constexpr int kScanLineMinRange = 24;

void FindPatternCandidates(ScanContext& ctx)
{
    const bool rows = ctx.orientation == 0;
    const int32_t lines = rows ? ctx.height : ctx.width;
    const int32_t length = rows ? ctx.width : ctx.height;
    if (length > ctx.lineCapacity) return;
    // The first pass with Codabar on finds the candidates of the Codabar retry as well.
    PerKind<Candidate>* onePixel = nullptr;
    if (ctx.enabled[kCodabar] && !ctx.codabarOnePixel && ctx.onePixelState == 0) {
        ctx.onePixelState = ctx.onePixelCodabar.Init() ? 1 : -1;
        if (ctx.onePixelState == 1) onePixel = &ctx.onePixelCodabar;
    }
    const bool eanEnabled = ctx.enabled[kEan13] || ctx.enabled[kEan8] || ctx.enabled[kUpcE];
    bool splitGuards = false;  // RetryAtGuards added a candidate
    for (int32_t l = 6; l < lines; l += 6) {
        if (ctx.deadline.Expired()) return;
        const uint8_t* values;
        if (rows) {
            values = ctx.image + static_cast<size_t>(l) * static_cast<size_t>(ctx.stride);
        } else {
            for (int32_t y = 0; y < length; ++y) ctx.line[y] = ctx.image[static_cast<size_t>(y) * ctx.stride + l];
            values = ctx.line;
        }
        int count = 0;
        if (ExtractRuns(values, length, ctx.runs, ctx.runCapacity, &count, true, 20, INT_MAX, kScanLineMinRange) !=
            kRunsOk)
            continue;
        size_t before[kKindCount];
        for (int k = 0; k < kKindCount; ++k) before[k] = ctx.candidates.at(ctx.orientation, k).size();
        ScanRunList(ctx, ctx.runs, count, l, length, false, onePixel);
        std::reverse(ctx.runs, ctx.runs + count);
        ScanRunList(ctx, ctx.runs, count, l, length, true, onePixel);
        if (eanEnabled) splitGuards = RetryAtGuards(ctx, values, length, l, count, before) || splitGuards;
    }
    if (splitGuards) DropGuardsFoundRegularly(ctx);
}

// ---- Groups ----------------------------------------------------------------------------------

double FittedPosition(const Group& g, double line)
{
    return -(g.b * line) - g.c;
}

void RefitGroup(Group& g)
{
    const double n = g.members;
    if (g.minLine == g.maxLine || g.members < 2) {
        g.b = 0;
        g.c = -(double(g.sumPosition) / n);
        return;
    }
    const double sl = double(g.sumLine), sp = double(g.sumPosition);
    const double denom = n * g.sumLine2 - sl * sl;
    if (std::fabs(denom) < 1e-12) {
        g.b = 0;
        g.c = -(sp / n);
        return;
    }
    const double a = (n * g.sumPositionLine - sl * sp) / denom;
    const double d = (sp - a * sl) / n;
    g.b = -a;
    g.c = -d;
}

namespace {

bool ForwardKind(int kind)
{
    return kind == kForwardStart || kind == kForwardStop;
}

bool GroupTakes(const Group& g, const Candidate& c)
{
    if (g.symbology != c.symbology) return false;
    const int64_t mean = g.meanWidth, w = c.width;
    if (w * 3 / 2 < mean || mean * 3 / 2 < w) return false;
    if (c.line < int64_t{g.minLine} - 2 * mean || c.line > int64_t{g.maxLine} + 2 * mean) return false;
    const double tolerance = double(mean / 3);
    if (g.members == 1) {
        if (c.line == g.minLine) return false;
        const int64_t ref = ForwardKind(g.kind) ? g.minPosition : g.maxPosition;
        return double(std::llabs(int64_t{c.position} - ref)) <= tolerance;
    }
    return std::fabs(double(c.position) - FittedPosition(g, c.line)) <= tolerance;
}

void AddMember(Group& g, const Candidate& c)
{
    g.members += 1;
    g.splitGuards += c.splitGuard ? 1 : 0;
    g.widthSum += c.width;
    g.meanWidth = static_cast<int32_t>(g.widthSum / g.members);
    g.minPosition = std::min(g.minPosition, c.position);
    g.maxPosition = std::max(g.maxPosition, c.position);
    g.minLine = std::min(g.minLine, c.line);
    g.maxLine = std::max(g.maxLine, c.line);
    g.sumPosition += c.position;
    g.sumLine += c.line;
    g.sumPosition2 += double(c.position) * c.position;
    g.sumLine2 += double(c.line) * c.line;
    g.sumPositionLine += double(c.position) * c.line;
    RefitGroup(g);
}

Group NewGroup(const Candidate& c, int kind)
{
    Group g{};
    g.symbology = c.symbology;
    g.kind = kind;
    g.widthSum = c.width;
    g.meanWidth = c.width;
    if (ForwardKind(kind)) {
        g.minPosition = c.position;
        g.maxPosition = static_cast<int32_t>(std::min<int64_t>(int64_t{c.position} + c.width, INT32_MAX));
    } else {
        g.minPosition = static_cast<int32_t>(std::max<int64_t>(int64_t{c.position} - c.width, INT32_MIN));
        g.maxPosition = c.position;
    }
    g.minLine = g.maxLine = c.line;
    g.sumPosition = c.position;
    g.sumLine = c.line;
    g.sumPosition2 = double(c.position) * c.position;
    g.sumLine2 = double(c.line) * c.line;
    g.sumPositionLine = double(c.position) * c.line;
    g.members = 1;
    g.splitGuards = c.splitGuard ? 1 : 0;
    RefitGroup(g);
    return g;
}

}  // namespace

void GroupCandidates(ScanContext& ctx)
{
    for (const int orientation : {0, 90}) {
        for (int kind = 0; kind < kKindCount; ++kind) {
            const GrowList<Candidate>& cands = ctx.candidates.at(orientation, kind);
            GrowList<Group>& groups = ctx.groups.at(orientation, kind);
            // The scan lines come in order, so a group the candidate's line has passed by more than
            // twice its mean width takes no later candidate either (it takes no member, so its range
            // and width stay): only the groups still in reach are asked, in their order.
            int32_t live[kMaxGroupsPerArray];
            size_t lives = 0;
            for (size_t k = 0; k < groups.size() && lives < static_cast<size_t>(kMaxGroupsPerArray); ++k)
                live[lives++] = static_cast<int32_t>(k);
            int64_t lastLine = INT64_MIN;
            for (size_t i = 0; i < cands.size(); ++i) {
                if ((i & 63) == 0 && ctx.deadline.Expired()) return;
                const Candidate& c = cands[i];
                if (c.line < lastLine) {  // out of order: every group is asked again
                    lives = 0;
                    for (size_t k = 0; k < groups.size(); ++k) live[lives++] = static_cast<int32_t>(k);
                }
                lastLine = c.line;
                bool taken = false;
                size_t kept = 0;
                for (size_t a = 0; a < lives; ++a) {
                    Group& g = groups[static_cast<size_t>(live[a])];
                    if (c.line > int64_t{g.maxLine} + 2 * int64_t{g.meanWidth}) continue;
                    live[kept++] = live[a];
                    if (GroupTakes(g, c)) {
                        AddMember(g, c);
                        taken = true;
                    }
                }
                lives = kept;
                if (!taken && groups.size() < static_cast<size_t>(kMaxGroupsPerArray)) {
                    const size_t at = groups.size();
                    groups.Append(NewGroup(c, kind));
                    if (groups.size() > at) live[lives++] = static_cast<int32_t>(at);
                }
            }
        }
    }
}

// ---- Pairs -----------------------------------------------------------------------------------

namespace {

int32_t MiddleLine(const Group& g)
{
    return static_cast<int32_t>((int64_t{g.minLine} + g.maxLine) / 2);
}

// Truncates to int64; false when the value is not finite or outside the int range.
bool ToInt(double v, int64_t* out)
{
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    if (t < double(INT32_MIN) || t > double(INT32_MAX)) return false;
    *out = static_cast<int64_t>(t);
    return true;
}

// The perpendicular to `from`'s line through its middle point meets `to`'s line at a line
// coordinate within `to`'s span of its least or greatest line. `valid` false when degenerate.
bool PerpendicularMeets(const Group& from, const Group& to, bool* valid)
{
    const double denom = from.b * to.b + 1;
    *valid = std::fabs(denom) >= 1e-9;
    if (!*valid) return false;
    const double m = MiddleLine(from);
    int64_t x;
    if (!ToInt(FittedPosition(from, m), &x)) return false;
    int64_t h;
    if (!ToInt((m - double(x) * from.b - from.b * to.c) / denom, &h)) return false;
    const int64_t span = int64_t{to.maxLine} - to.minLine;
    return std::llabs(h - to.minLine) < span || std::llabs(h - to.maxLine) < span;
}

}  // namespace

bool GroupsAligned(const Group& start, const Group& stop)
{
    bool valid1 = false, valid2 = false;
    if (PerpendicularMeets(start, stop, &valid1)) return true;
    return PerpendicularMeets(stop, start, &valid2);
}

double MiddleLineDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t cx, int64_t cy)
{
    const int64_t dx = x1 - x2, dy = y1 - y2;
    if (std::llabs(dx) < std::llabs(dy)) {
        const int64_t k = dx / dy;
        const int64_t m = (y1 * x2 - x1 * y2) / dy;
        return std::fabs(double(k * cy - cx + m)) / std::sqrt(double(k * k + 1));
    }
    if (dx != 0) {
        const int64_t k = dy / dx;
        const int64_t m = (x1 * y2 - y1 * x2) / dx;
        return std::fabs(double(k * cx - cy + m)) / std::sqrt(double(k * k + 1));
    }
    if (dy != 0) return std::fabs(double(cx - x1));
    return std::hypot(double(cx - x1), double(cy - y1));
}

void PairGroups(ScanContext& ctx)
{
    struct Pairing {
        int startKind, stopKind;
        bool forward;
    };
    constexpr Pairing kPairings[2] = {{kForwardStart, kReversedStop, true}, {kReversedStart, kForwardStop, false}};
    for (int o = 0; o < 2; ++o) {
        const int orientation = o == 0 ? 0 : 90;
        const int64_t cx = orientation == 0 ? ctx.width / 2 : ctx.height / 2;
        const int64_t cy = orientation == 0 ? ctx.height / 2 : ctx.width / 2;
        for (int p = 0; p < 2; ++p) {
            GrowList<Pair>& out = ctx.pairs[o * 2 + p];
            const GrowList<Group>& starts = ctx.groups.at(orientation, kPairings[p].startKind);
            const GrowList<Group>& stops = ctx.groups.at(orientation, kPairings[p].stopKind);
            for (const Group& s : starts) {
                if (s.members < 2) continue;
                for (const Group& t : stops) {
                    if (out.size() >= static_cast<size_t>(kMaxPairsFormed)) break;
                    if (t.members < 2 || t.symbology != s.symbology) continue;
                    const bool ordered =
                        kPairings[p].forward
                            ? int64_t{s.minPosition} + s.meanWidth < int64_t{t.maxPosition} - t.meanWidth
                            : int64_t{s.maxPosition} - s.meanWidth > int64_t{t.minPosition} + t.meanWidth;
                    if (!ordered || !GroupsAligned(s, t)) continue;
                    int64_t x1 = 0, x2 = 0;
                    const int64_t y1 = MiddleLine(s), y2 = MiddleLine(t);
                    if (!ToInt(FittedPosition(s, double(y1)), &x1) || !ToInt(FittedPosition(t, double(y2)), &x2))
                        continue;
                    out.Append({&s, &t, MiddleLineDistance(x1, y1, x2, y2, cx, cy)});
                }
            }
        }
    }
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

// Lines kept whole per vote table (see VoteTable::ReadWhole): a symbol's first lines, which is
// where its text settles.
constexpr int kKeptLines = 64;

// Votes of one pair for one character count.
struct VoteTable {
    int count = 0;
    int alphabet = 0;
    int32_t* counters = nullptr;  // count * alphabet
    int32_t* leader = nullptr;    // value per position, -1 none
    int32_t* leaderVotes = nullptr;
    uint8_t* settled = nullptr;
    int settledPositions = 0;
    bool finishedOnce = false;
    int32_t* kept = nullptr;  // the first kKeptLines lines' values, count each
    int keptLines = 0;

    bool Ready() const { return counters != nullptr; }
    // Whether some kept line read the leaders without contradicting any of them (positions it could
    // not read aside): the text was seen on one line, not only put together from many.
    bool ReadWhole() const
    {
        for (int k = 0; k < keptLines; ++k) {
            const int32_t* line = kept + static_cast<size_t>(k) * static_cast<size_t>(count);
            int i = 0;
            while (i < count && (line[i] < 0 || line[i] == leader[i])) ++i;
            if (i == count) return true;
        }
        return false;
    }
    bool Init(int n, int a)
    {
        count = n;
        alphabet = a;
        const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(a);
        counters = static_cast<int32_t*>(CoreAlloc(cells * sizeof(int32_t)));
        leader = static_cast<int32_t*>(CoreAlloc(static_cast<size_t>(n) * sizeof(int32_t)));
        leaderVotes = static_cast<int32_t*>(CoreAlloc(static_cast<size_t>(n) * sizeof(int32_t)));
        settled = static_cast<uint8_t*>(CoreAlloc(static_cast<size_t>(n)));
        kept = static_cast<int32_t*>(
            CoreAlloc(static_cast<size_t>(kKeptLines) * static_cast<size_t>(n) * sizeof(int32_t)));
        if (counters == nullptr || leader == nullptr || leaderVotes == nullptr || settled == nullptr || kept == nullptr)
            return false;
        std::memset(counters, 0, cells * sizeof(int32_t));
        std::memset(leaderVotes, 0, static_cast<size_t>(n) * sizeof(int32_t));
        std::memset(settled, 0, static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) leader[i] = -1;
        return true;
    }
    void Free()
    {
        std::free(counters);
        std::free(leader);
        std::free(leaderVotes);
        std::free(settled);
        std::free(kept);
        *this = VoteTable{};
    }
    // Adds the line's values; true when a leader changed.
    bool Vote(const int* values)
    {
        if (keptLines < kKeptLines) {
            int32_t* line = kept + static_cast<size_t>(keptLines++) * static_cast<size_t>(count);
            for (int i = 0; i < count; ++i) line[i] = values[i];
        }
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            const int v = values[i];
            if (v < 0 || v >= alphabet) continue;
            int32_t& c = counters[static_cast<size_t>(i) * static_cast<size_t>(alphabet) + static_cast<size_t>(v)];
            ++c;
            if (c > leaderVotes[i]) {
                if (leader[i] != v) changed = true;
                leader[i] = v;
                leaderVotes[i] = c;
                if (c == 6 && !settled[i]) {
                    settled[i] = 1;
                    ++settledPositions;
                }
            }
        }
        return changed;
    }
};

constexpr int kMaxTablesPerPair = 8;
constexpr int kMaxGuardedElements = 59;
// A pair none of whose first sampling lines holds a symbol between its start and its stop is
// texture or noise; real symbols are located within the first few lines of the first pass.
constexpr int kLinesToLocate = 40;  // EAN 13, the longest of the guarded symbols
// Lines of a real symbol show its start pattern where its group put it from the first lines on
// (blurred synthetic symbols and the photos we test with within 17 lines); a pair whose first
// lines do not joined patterns of texture or noise.
constexpr int kLinesToFindStart = 20;

struct PairReader {
    PairReader(ScanContext& context, const SymbologyRow& symbologyRow, const Group& startGroup, const Group& stopGroup)
        : ctx(context), row(symbologyRow), start(startGroup), stop(stopGroup)
    {}
    PairReader(const PairReader&) = delete;
    PairReader& operator=(const PairReader&) = delete;

    ScanContext& ctx;
    const SymbologyRow& row;
    const Group& start;
    const Group& stop;
    VoteTable tables[kMaxTablesPerPair];
    int tableCount = 0;
    VoteTable corrected;  // EAN and UPC lines read with their ink spread taken off
    VoteTable fine;       // and read from edges placed inside the pixels
    int linesSampled = 0;
    int linesWithoutStart = 0;  // before a line first showed the start pattern
    bool startSeen = false;
    // Lines whose symbol lacks a light run on a side (bars going on past a start or stop pattern)
    // vote here; a text these lines read as well is no symbol of its own.
    VoteTable edgeless;
    bool located = false;  // some line held a symbol of a valid element count
    int* values = nullptr;
    char* text = nullptr;
    int textCapacity = 0;

    ~PairReader()
    {
        for (int i = 0; i < tableCount; ++i) tables[i].Free();
        corrected.Free();
        fine.Free();
        edgeless.Free();
        std::free(values);
        std::free(text);
    }

    VoteTable* TableFor(int count, bool* noMemory)
    {
        for (int i = 0; i < tableCount; ++i)
            if (tables[i].count == count) return &tables[i];
        if (tableCount >= kMaxTablesPerPair) return nullptr;
        VoteTable& t = tables[tableCount++];
        if (!t.Init(count, row.alphabet)) {
            *noMemory = true;
            return nullptr;
        }
        return &t;
    }
};

struct Point {
    double line, pos;
};

// Image coordinates of a (line, position) point.
void ToImage(const ScanContext& ctx, Point p, int32_t* x, int32_t* y)
{
    const double lx = ctx.orientation == 0 ? p.pos : p.line;
    const double ly = ctx.orientation == 0 ? p.line : p.pos;
    auto clampRound = [](double v, int32_t hi) {
        if (!std::isfinite(v)) return int32_t{0};
        const double r = std::nearbyint(v);
        if (r < 0) return int32_t{0};
        if (r > hi) return hi;
        return static_cast<int32_t>(r);
    };
    *x = clampRound(lx, ctx.width - 1);
    *y = clampRound(ly, ctx.height - 1);
}

// Carries `p` along the perpendicular to the direction of slope `bm` onto the group's line.
double CarryOnto(const Group& g, Point p, double bm)
{
    const double denom = 1 + g.b * bm;
    if (std::fabs(denom) < 1e-9) return p.line;
    const double t = (-g.b * p.line - g.c - p.pos) / denom;
    return p.line + bm * t;
}

// Index of the dark run whose start (or end) is nearest `expected` within `window` and whose
// pattern the row's test accepts; -1 when none.
int NearestPattern(const ScanContext& ctx, const SymbologyRow& row, int count, double expected, double window,
                   bool stopPattern, int notBefore, bool* complete = nullptr)
{
    const int32_t* runs = ctx.runs;
    const int32_t* pos = ctx.positions;
    const Geometry& g = row.geometry;
    const int n = ElementsFor(g, stopPattern ? ReadType::kStop : ReadType::kStart);
    // The dark runs within the window, nearest first (the earlier of two as near): the first whose
    // pattern the test accepts is the answer, and the farther ones need no reading.
    constexpr int kMaxInWindow = 64;
    struct Near {
        double d;
        int j;
    };
    Near near[kMaxInWindow];
    int found = 0;
    // The edges grow along the line: the dark runs whose edge lies more than a pixel before the
    // window are skipped by bisection (the loop below would pass over them).
    auto edgeOf = [&](int j) { return stopPattern ? int64_t{pos[j]} + runs[j] : int64_t{pos[j]}; };
    int lowRun = 0, highRun = count / 2;  // dark run j = 2k + 1, k in [lowRun, highRun)
    while (lowRun < highRun) {
        const int mid = lowRun + (highRun - lowRun) / 2;
        if (double(edgeOf(2 * mid + 1)) < expected - window - 1)
            lowRun = mid + 1;
        else
            highRun = mid;
    }
    for (int j = 2 * lowRun + 1; j < count; j += 2) {
        const double edge = stopPattern ? double(pos[j]) + runs[j] : double(pos[j]);
        const double d = std::fabs(edge - expected);
        if (d > window) {
            if (edge > expected) break;
            continue;
        }
        const int first = stopPattern ? j - n + 1 : j;
        if (!stopPattern && j + n > count && complete != nullptr) *complete = false;
        if (stopPattern ? (first < notBefore || first < 0) : j + n > count) continue;
        if (found == kMaxInWindow) {  // a window crowded beyond reason: keep the nearest
            int worst = 0;
            for (int k = 1; k < found; ++k)
                if (near[k].d > near[worst].d || (near[k].d == near[worst].d && near[k].j > near[worst].j)) worst = k;
            if (d >= near[worst].d) continue;
            near[worst] = {d, j};
            continue;
        }
        near[found++] = {d, j};
    }
    std::sort(near, near + found, [](const Near& a, const Near& b) { return a.d < b.d || (a.d == b.d && a.j < b.j); });
    for (int k = 0; k < found; ++k) {
        const int j = near[k].j;
        const int first = stopPattern ? j - n + 1 : j;
        const ReadType type = stopPattern ? ReadType::kStop : ReadType::kStart;
        if (!PatternPossible(row.symbology, runs + first, n, type, false)) continue;
        const int value = row.ops.readElements(runs + first, type, false).value;
        if (stopPattern ? row.ops.stopTest(value) : row.ops.startTest(value)) return j;
    }
    return -1;
}

enum class LineOutcome { kNothing, kAccepted, kNoMemory };

// EAN, UPC and Interleaved 2 of 5: symbologies whose characters carry no check of their own.
bool GuardedSymbology(int symbology)
{
    return EanFamily(symbology) || symbology == kInterleaved25;
}

// Whether the lines without a light run beside the symbol settled on the same values as `table`:
// the start and stop patterns the text was read between lie inside a longer run of bars, and
// only a few lines (where glare or damage took the bars beside them away) show them as edges.
bool ReadWithoutEdges(const VoteTable& edgeless, const VoteTable& table)
{
    if (!edgeless.Ready() || edgeless.count != table.count || edgeless.settledPositions < edgeless.count) return false;
    for (int i = 0; i < table.count; ++i)
        if (edgeless.leader[i] != table.leader[i]) return false;
    return true;
}

// Whether two or more kept lines of `table` read, each in full, the same other text that the
// symbology's checks accept: the lines then show two symbols' worth of evidence (a block or a
// smudge over part of the bars reads as other bars on its lines), and a majority of one over the
// other does not tell which is printed. Uses pr.values and pr.text as scratch.
bool LinesReadAnotherText(PairReader& pr, const VoteTable& table)
{
    const int n = table.count;
    for (int k = 0; k < table.keptLines; ++k) {
        const int32_t* line = table.kept + static_cast<size_t>(k) * static_cast<size_t>(n);
        bool full = true, same = true;
        for (int i = 0; i < n; ++i) {
            full = full && line[i] >= 0;
            same = same && line[i] == table.leader[i];
        }
        if (!full || same) continue;
        int repeats = 0;
        for (int j = k + 1; j < table.keptLines && repeats == 0; ++j)
            if (std::equal(line, line + n, table.kept + static_cast<size_t>(j) * static_cast<size_t>(n))) ++repeats;
        if (repeats == 0) continue;
        for (int i = 0; i < n; ++i) pr.values[i] = line[i];
        if (pr.row.ops.finish(pr.values, n, pr.ctx.options, pr.text, pr.textCapacity) > 0) return true;
    }
    return false;
}

// Whether some kept line of another of the pair's tables read a longer Interleaved 2 of 5 symbol
// in full that begins or ends with `table`'s leaders. Interleaved 2 of 5 has no fixed length and
// no check digit, so a symbol whose one end lies under something light (a label, a reflection)
// reads as a shorter one on the lines through it; a line past that cover shows the longer symbol
// the shorter text is a part of.
bool PartOfLongerReading(const PairReader& pr, const VoteTable& table)
{
    if (pr.row.symbology != kInterleaved25) return false;
    const int n = table.count;
    for (int t = 0; t < pr.tableCount; ++t) {
        const VoteTable& other = pr.tables[t];
        const int m = other.count;
        if (m <= n) continue;
        for (int k = 0; k < other.keptLines; ++k) {
            const int32_t* line = other.kept + static_cast<size_t>(k) * static_cast<size_t>(m);
            if (std::any_of(line, line + m, [](int32_t v) { return v < 0; })) continue;
            if (std::equal(table.leader, table.leader + n, line) ||
                std::equal(table.leader, table.leader + n, line + (m - n)))
                return true;
        }
    }
    return false;
}

// Adds the line's values (in pr.values) to `table`; when every position is settled and a leader
// changed (or the table was never finished), finishes the leaders and keeps a longer text.
LineOutcome VoteAndFinish(PairReader& pr, VoteTable& table, ScanResult& result)
{
    const bool changed = table.Vote(pr.values);
    if (table.settledPositions < table.count) return LineOutcome::kNothing;
    if (table.finishedOnce && !changed) return LineOutcome::kNothing;
    const bool guarded = GuardedSymbology(pr.row.symbology);
    // Leaders no line has read whole yet wait for one: the table stays unfinished, so the line that
    // reads them finishes it although it changes no leader.
    if (guarded && !table.ReadWhole()) return LineOutcome::kNothing;
    table.finishedOnce = true;
    if (guarded && (LinesReadAnotherText(pr, table) || PartOfLongerReading(pr, table))) return LineOutcome::kNothing;
    for (int i = 0; i < table.count; ++i) pr.values[i] = table.leader[i];
    const int length = pr.row.ops.finish(pr.values, table.count, pr.ctx.options, pr.text, pr.textCapacity);
    if (length <= 0 || length <= result.length) return LineOutcome::kNothing;
    if (ReadWithoutEdges(pr.edgeless, table)) return LineOutcome::kNothing;
    char* copy = static_cast<char*>(CoreAlloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return LineOutcome::kNoMemory;
    std::memcpy(copy, pr.text, static_cast<size_t>(length));
    copy[length] = '\0';
    std::free(result.text);
    result.text = copy;
    result.length = length;
    result.symbology = pr.row.symbology;
    return LineOutcome::kAccepted;
}

// Locates the symbol among the line's `count` runs (ctx.runs): the start pattern nearest
// `startAt`, the stop pattern nearest `stopAt`, within `window`, and an element count the row
// accepts. Fills ctx.positions. Returns how far it got.
enum class Located { kNothing, kStartOnly, kSymbol };
Located LocateSymbol(PairReader& pr, int count, double startAt, double stopAt, double window, int* first, int* elements)
{
    ScanContext& ctx = pr.ctx;
    int32_t at = 0;
    for (int i = 0; i < count; ++i) {
        ctx.positions[i] = at;
        at += ctx.runs[i];
    }
    const int f = NearestPattern(ctx, pr.row, count, startAt, window, false, 0);
    if (f < 0) return Located::kNothing;
    const int last = NearestPattern(ctx, pr.row, count, stopAt, window, true, f);
    if (last < 0 || !pr.row.ops.countValid(last - f + 1)) return Located::kStartOnly;
    *first = f;
    *elements = last - f + 1;
    return Located::kSymbol;
}

// A start or stop pattern read inside a longer run of bars is no symbol edge. EAN, UPC and
// Interleaved 2 of 5 have start and stop patterns that also occur among their characters, so a
// line is only taken when each side of its symbol shows a light run of at least five modules (EAN,
// UPC; their widest inner light run is four) or five narrow widths (Interleaved 2 of 5; inner runs
// are at most three), measured in the symbol's own unit. Light means above the middle of the
// symbol's own darkest and lightest samples, so a faint shadow or print beside the symbol does
// not end its quiet zone. A bar touching the image border has no light run to show: the border
// stands in for it, as it does for a light run, or a light run and a dark one (a label's dark
// ground), that reach it, and the symbol's length and check rules, which the finishing step
// applies, decide. `first` and `elements` give the symbol's runs in ctx.runs (ctx.positions
// filled).
bool ShowsQuietZones(const ScanContext& ctx, Symbology symbology, int samples, int first, int elements,
                     bool borderBefore, bool borderAfter)
{
    constexpr int64_t kMinQuiet = 5;
    const int32_t* runs = ctx.runs;
    const int last = first + elements - 1;
    int64_t unitBefore = 0, unitAfter = 0, parts = 1;  // unit = sum / parts
    switch (symbology) {
    case kEan13:
    case kEan8:
    case kUpcE: {
        int64_t width = 0;
        for (int i = first; i <= last; ++i) width += runs[i];
        unitBefore = unitAfter = width;
        parts = symbology == kEan13 ? 95 : symbology == kEan8 ? 67 : 51;
        break;
    }
    case kInterleaved25:
        if (elements < 7) return false;
        // The start guard's four narrow elements and the stop's narrow space and bar: bars and spaces
        // alike, so ink spread cancels out of the narrow width.
        unitBefore = int64_t{runs[first]} + runs[first + 1] + runs[first + 2] + runs[first + 3];
        unitAfter = 2 * (int64_t{runs[last - 1]} + runs[last]);
        parts = 4;
        // No check digit and no fixed length: a symbol cut by the image border on one side reads as
        // a shorter symbol, so the border stands in only for a line that meets it on both sides (a
        // frame holding nothing but the symbol).
        if (borderBefore != borderAfter) borderBefore = borderAfter = false;
        break;
    default:
        return true;
    }
    const uint8_t* v = ctx.line;
    const int begin = std::clamp(ctx.positions[first], 0, samples);
    const int end = std::clamp(ctx.positions[last] + runs[last], begin, samples);
    if (begin >= end) return false;
    const auto [lo, hi] = std::minmax_element(v + begin, v + end);
    const int threshold = (*lo + *hi + 1) / 2;
    // One side: the light run from `from` on (step -1 or 1), and the dark run after it. The side is
    // an edge when the light run is long enough, reaches the image border, or ends in something
    // wider than any bar of the symbol (the dark background beyond a label's edge); a bar of the
    // symbol's own size after a short light run is the symbol going on.
    auto edge = [&](int from, int step, int64_t unitSum, bool border) {
        int i = from;
        while (i >= 0 && i < samples && v[i] >= threshold) i += step;
        const int64_t light = (i - from) * step;
        if (i < 0 || i >= samples) return border || light * parts >= kMinQuiet * unitSum;
        if (light * parts >= kMinQuiet * unitSum) return true;
        const int darkFrom = i;
        while (i >= 0 && i < samples && v[i] < threshold) i += step;
        const int64_t dark = (i - darkFrom) * step;
        if (i < 0 || i >= samples) return border || dark * parts >= kMinQuiet * unitSum;
        return dark * parts >= kMinQuiet * unitSum;
    };
    return edge(begin - 1, -1, unitBefore, borderBefore) && edge(end, 1, unitAfter, borderAfter);
}

// On small modules a run's edges fall inside pixels: a narrow space straddling two pixels shows
// as two half-grey pixels, so the run takes two pixels and reads as two modules while the bar
// beside it loses one. Both errors stay inside one character, which then reads as another digit
// of valid width, and lines through the same rows share the error. The grey of the pixels still
// holds the true widths: a run's area (the darkness or lightness of its pixels between the
// local dark and light levels, the pixel on each side of it shared with its neighbour) is its
// width in pixels however its edges fall. Where two neighbouring runs' areas disagree with the
// modules the reading gives them by more than half a module each, one more and one less (an edge
// put on the wrong pixel), after the mean difference of the bars and of the spaces (ink spread,
// blur) is taken off, the characters holding them are set unread (-1) in `values`. The number of
// characters set unread.
[[gnu::noinline]] int DropDisagreeingCharacters(const uint8_t* line, int samples, const int32_t* runs, int count,
                                                int first, int elements, const int* modules, const int* owner,
                                                int* values)
{
    if (first < 0 || first + elements > count) return 0;
    int64_t from = 0, span = 0;
    for (int r = 0; r < first; ++r) from += runs[r];
    int totalModules = 0, unknown = 0;
    for (int r = first; r < first + elements; ++r) {
        span += runs[r];
        totalModules += modules[r - first];
        unknown += modules[r - first] == 0 ? 1 : 0;
    }
    totalModules += 7 * (unknown / 4);  // a character not read is still seven modules wide
    if (totalModules <= 0 || span <= 0) return 0;
    const double module = double(span) / totalModules;
    // From two pixels a module on, an edge placed a pixel off stays within half a module.
    if (module >= 2) return 0;
    const int reach = static_cast<int>(7 * module) + 1;
    double error[kMaxGuardedElements];
    double bias[2] = {0, 0};
    int biasCount[2] = {0, 0};
    int64_t start = from;
    for (int r = first; r < first + elements; ++r) {
        const int64_t end = start + runs[r];
        const bool dark = (r - first) % 2 == 0;
        const int lo = static_cast<int>(std::max<int64_t>(0, start - reach));
        const int hi = static_cast<int>(std::min<int64_t>(samples, end + reach));
        int dark0 = 255, light0 = 0;
        for (int p = lo; p < hi; ++p) {
            dark0 = std::min<int>(dark0, line[p]);
            light0 = std::max<int>(light0, line[p]);
        }
        const double range = light0 - dark0;
        auto share = [&](int p) {
            if (p < 0 || p >= samples || range < 1) return 0.0;
            const double f = dark ? (light0 - line[p]) / range : (line[p] - dark0) / range;
            return std::clamp(f, 0.0, 1.0);
        };
        double area = 0;
        for (int64_t p = start; p < end; ++p) area += share(static_cast<int>(p));
        // A neighbour of one pixel gives its other side the rest of its pixel.
        if (r > 0) area += (runs[r - 1] == 1 ? 0.5 : 1.0) * share(static_cast<int>(start - 1));
        if (r + 1 < count) area += (runs[r + 1] == 1 ? 0.5 : 1.0) * share(static_cast<int>(end));
        const int c = modules[r - first];
        error[r - first] = c > 0 ? area - c * module : 0;
        if (c > 0) {
            bias[dark] += error[r - first];
            ++biasCount[dark];
        }
        start = end;
    }
    for (int k = 0; k < 2; ++k) bias[k] = biasCount[k] > 0 ? bias[k] / biasCount[k] : 0;
    for (int k = 0; k < elements; ++k) error[k] = modules[k] > 0 ? (error[k] - bias[k % 2 == 0]) / module : 0;
    int dropped = 0;
    for (int k = 0; k + 1 < elements; ++k)
        if ((error[k] > 0.5 && error[k + 1] < -0.5) || (error[k] < -0.5 && error[k + 1] > 0.5)) {
            for (const int i : {owner[k], owner[k + 1]}) {
                if (i < 0 || values[i] < 0) continue;
                values[i] = -1;
                ++dropped;
            }
        }
    return dropped;
}

// DropDisagreeingCharacters on the reading `values` of the `elements` runs from `first` of the
// line in ctx.line and ctx.runs (`count` runs), for EAN 13, EAN 8 and UPC E; 0 for the others.
int DropDisagreeingReading(const ScanContext& ctx, int symbology, int samples, int count, int first, int elements,
                           int* values)
{
    int modules[kMaxGuardedElements], owner[kMaxGuardedElements];
    if (elements > kMaxGuardedElements ||
        EanElementModules(static_cast<Symbology>(symbology), values, elements, modules, owner) <= 0)
        return 0;
    return DropDisagreeingCharacters(ctx.line, samples, ctx.runs, count, first, elements, modules, owner, values);
}

// Samples one line from `a` to `b` (already extended), reads it and votes.
LineOutcome ReadOneLine(PairReader& pr, Point a, Point b, double startOffset, double stopOffset, double meanWidth,
                        ScanResult& result)
{
    ScanContext& ctx = pr.ctx;
    int32_t x0, y0, x1, y1;
    ToImage(ctx, a, &x0, &y0);
    ToImage(ctx, b, &x1, &y1);
    const int samples = SampleAlongLine(ctx.image, ctx.width, ctx.height, ctx.stride, x0, y0, x1, y1, ctx.line, 0,
                                        ctx.lineCapacity, 255);
    if (samples < 2) return LineOutcome::kNothing;
    // Sample indices advance along the major axis.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const double length = std::hypot(double(x1 - x0), double(y1 - y0));
    const double major = xMajor ? std::abs(x1 - x0) : std::abs(y1 - y0);
    const double scale = length > 0 ? major / length : 1.0;
    // The runs from the start pattern to the stop pattern; a line whose edges show the start pattern
    // but not the rest is taken again with shallow valleys kept (faint narrow spaces of a blurred
    // symbol).
    int first = -1, elements = 0;
    int count = 0;
    // Most lines of a pair of texture or noise do not show the start pattern where the group put it.
    // The runs up to a little past its window already hold every reading of that pattern the whole
    // line would give, so such a line is left there.
    const double startWindow = meanWidth * scale;
    const double prefix = startOffset * scale + 3 * startWindow + 2;
    // False when the runs up to the prefix (valleys of `valleyPercent`) show no start pattern that
    // the whole line's runs could show.
    auto startPossible = [&](int valleyPercent) {
        if (prefix >= samples || ExtractRuns(ctx.line, samples, ctx.runs, ctx.runCapacity, &count, true, valleyPercent,
                                             static_cast<int>(prefix)) != kRunsOk)
            return true;
        int32_t at = 0;
        for (int i = 0; i < count; ++i) {
            ctx.positions[i] = at;
            at += ctx.runs[i];
        }
        bool complete = true;
        return NearestPattern(ctx, pr.row, count, startOffset * scale, startWindow, false, 0, &complete) >= 0 ||
               !complete;
    };
    // A pair with a guard that only the retry of its scan lines showed (see RetryAtGuards) lies on a
    // blurred EAN or UPC symbol whose one-module spaces and bars the regular edges merge as well:
    // its lines that do not show the symbol are taken once more with shallow valleys kept and
    // merged guards split.
    const bool splitPair = EanFamily(pr.row.symbology) && (pr.start.splitGuards > 0 || pr.stop.splitGuards > 0);
    auto locateFine = [&]() {
        if (ExtractRuns(ctx.line, samples, ctx.runs, ctx.runCapacity, &count, true, kFineValleyPercent) != kRunsOk)
            return Located::kNothing;
        int at[kMaxGuardSplits];
        int splits = 0;
        count = SplitMergedGuards(ctx.line, samples, ctx.runs, count, ctx.runCapacity, at, &splits);
        return LocateSymbol(pr, count, startOffset * scale, stopOffset * scale, meanWidth * scale, &first, &elements);
    };
    Located found = Located::kNothing;
    if (startPossible(20)) {
        if (ExtractRunWidthsLightEnds(ctx.line, samples, ctx.runs, ctx.runCapacity, &count) != kRunsOk)
            return LineOutcome::kNothing;
        found = LocateSymbol(pr, count, startOffset * scale, stopOffset * scale, meanWidth * scale, &first, &elements);
        // The shallow retry finds nothing when its runs up to the prefix show no start pattern either;
        // its whole extraction cannot fail for room (a line has fewer edges than samples) once the
        // prefix has edges.
        if (found == Located::kStartOnly && ctx.runCapacity >= samples + 8 && !startPossible(10)) {
            found = Located::kNothing;
        } else if (found == Located::kStartOnly &&
                   ExtractRunWidthsShallow(ctx.line, samples, ctx.runs, ctx.runCapacity, &count) == kRunsOk) {
            found =
                LocateSymbol(pr, count, startOffset * scale, stopOffset * scale, meanWidth * scale, &first, &elements);
        }
    } else if (!splitPair) {
        if (!pr.startSeen) ++pr.linesWithoutStart;
        return LineOutcome::kNothing;
    }
    if (found != Located::kSymbol && splitPair && locateFine() == Located::kSymbol) found = Located::kSymbol;
    if (found == Located::kNothing) {
        if (!pr.startSeen) ++pr.linesWithoutStart;
    } else {
        pr.startSeen = true;
    }
    if (found != Located::kSymbol) first = -1;
    if (first < 0) return LineOutcome::kNothing;
    const int chars = pr.row.ops.characterCount(elements);
    if (chars <= 0) return LineOutcome::kNothing;
    if (pr.values == nullptr || pr.textCapacity < TextCapacity(ctx.runCapacity)) {
        std::free(pr.values);
        std::free(pr.text);
        pr.textCapacity = TextCapacity(ctx.runCapacity);
        pr.values = static_cast<int*>(CoreAlloc(static_cast<size_t>(ctx.runCapacity) * sizeof(int)));
        pr.text = static_cast<char*>(CoreAlloc(static_cast<size_t>(pr.textCapacity)));
        if (pr.values == nullptr || pr.text == nullptr) return LineOutcome::kNoMemory;
    }
    auto atBorder = [&](int32_t x, int32_t y) { return x == 0 || y == 0 || x == ctx.width - 1 || y == ctx.height - 1; };
    if (!ShowsQuietZones(ctx, pr.row.symbology, samples, first, elements, atBorder(x0, y0), atBorder(x1, y1))) {
        if (!pr.edgeless.Ready() && !pr.edgeless.Init(chars, pr.row.alphabet)) return LineOutcome::kNoMemory;
        if (pr.edgeless.count == chars && pr.row.ops.readCharacters(ctx.runs + first, elements, pr.values) >= 0)
            pr.edgeless.Vote(pr.values);
        return LineOutcome::kNothing;
    }
    pr.located = true;
    bool noMemory = false;
    VoteTable* table = pr.TableFor(chars, &noMemory);
    if (noMemory) return LineOutcome::kNoMemory;
    if (table != nullptr && pr.row.ops.readCharacters(ctx.runs + first, elements, pr.values) >= 0) {
        // A line votes only for the characters whose runs' areas agree with their reading.
        DropDisagreeingReading(ctx, pr.row.symbology, samples, count, first, elements, pr.values);
        const LineOutcome outcome = VoteAndFinish(pr, *table, result);
        if (outcome != LineOutcome::kNothing) return outcome;
    }
    // EAN and UPC lines are read a second time with their ink spread measured on the guards taken
    // off, into votes of their own: a bar grown or shrunk by half a module otherwise reads as the
    // other set's digit on every line.
    int32_t corrected[kMaxGuardedElements];
    if (elements <= kMaxGuardedElements &&
        InkSpreadCorrected(pr.row.symbology, ctx.runs + first, elements, corrected)) {
        if (!pr.corrected.Ready() && !pr.corrected.Init(chars, pr.row.alphabet)) return LineOutcome::kNoMemory;
        if (pr.corrected.count == chars && pr.row.ops.readCharacters(corrected, elements, pr.values) >= 0) {
            DropDisagreeingReading(ctx, pr.row.symbology, samples, count, first, elements, pr.values);
            const LineOutcome outcome = VoteAndFinish(pr, pr.corrected, result);
            if (outcome != LineOutcome::kNothing) return outcome;
        }
    }
    // EAN and UPC lines are read once more from their edges placed inside the pixels
    // (SubPixelWidths), with the ink spread of those widths taken off, into votes of their own: on
    // modules of a pixel or a little more, whole-pixel runs put an edge a module off.
    int32_t fine[kMaxGuardedElements];
    if (elements <= kMaxGuardedElements && EanFamily(pr.row.symbology) &&
        SubPixelWidths(ctx.line, samples, ctx.runs, count, first, elements, fine) &&
        InkSpreadCorrected(pr.row.symbology, fine, elements, corrected)) {
        if (!pr.fine.Ready() && !pr.fine.Init(chars, pr.row.alphabet)) return LineOutcome::kNoMemory;
        if (pr.fine.count == chars && pr.row.ops.readCharacters(corrected, elements, pr.values) >= 0) {
            DropDisagreeingReading(ctx, pr.row.symbology, samples, count, first, elements, pr.values);
            return VoteAndFinish(pr, pr.fine, result);
        }
    }
    return LineOutcome::kNothing;
}

// Longest text a pair of the symbology can finish with; 0 when it has no fixed length.
int FixedTextLength(int symbology)
{
    switch (symbology) {
    case kEan13:
        return 13;
    case kEan8:
    case kUpcE:
        return 8;
    default:
        return 0;
    }
}

// EAN and UPC symbols are a fixed number of their own 7-module characters wide. A pair whose
// groups lie much nearer or farther apart than that, in the groups' own character width, is not
// the symbol of its symbology: EAN 8 and UPC E groups on the guards of an EAN 13, or guards of
// two different symbols.
bool PairFitsFixedWidth(const Group& start, const Group& stop)
{
    double characters;
    switch (start.symbology) {
    case kEan13:
        characters = 95.0 / 7;
        break;
    case kEan8:
        characters = 67.0 / 7;
        break;
    case kUpcE:
        characters = 51.0 / 7;
        break;
    default:
        return true;
    }
    const double line = (double(start.minLine) + start.maxLine) / 2;
    const double span = std::fabs(FittedPosition(stop, line) - FittedPosition(start, line));
    const double width = (double(start.meanWidth) + stop.meanWidth) / 2;
    return span >= 0.75 * characters * width && span <= 1.33 * characters * width;
}

// Reads one pair; kDecodeOk or kDecodeNoMemory.
int ReadPair(ScanContext& ctx, const Group& start, const Group& stop, ScanResult& result)
{
    PairReader pr(ctx, RowOf(ctx, start.symbology), start, stop);
    const double bm = (start.b + stop.b) / 2;
    const double across = ctx.orientation == 0 ? ctx.height : ctx.width;
    // Line range: the stop group's ends carried onto the start group's line.
    const double c1 = CarryOnto(start, {double(stop.minLine), FittedPosition(stop, stop.minLine)}, bm);
    const double c2 = CarryOnto(start, {double(stop.maxLine), FittedPosition(stop, stop.maxLine)}, bm);
    double lo = std::min(double(start.minLine), c1);
    double hi = std::max(double(start.maxLine), c2);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return kDecodeOk;
    lo = std::clamp(lo, 0.0, across - 1);
    hi = std::clamp(hi, 0.0, across - 1);
    if (lo > hi) std::swap(lo, hi);
    const int32_t rlo = static_cast<int32_t>(lo), rhi = static_cast<int32_t>(hi);
    const int32_t len = rhi - rlo;
    const double meanWidth = (double(start.meanWidth) + stop.meanWidth) / 2;

    struct PassRange {
        int32_t from, to;
        bool perpendicular;
    };
    const PassRange passes[3] = {
        {rlo + len / 6, rhi - len / 6, true}, {rlo, rlo + len / 3, false}, {rhi - len / 3, rhi, false}};
    for (const PassRange& pass : passes) {
        const int32_t step = std::min(3, (pass.to - pass.from) / 30 + 1);
        for (int32_t l = pass.from; l <= pass.to; l += step) {
            if (ctx.deadline.Expired()) return kDecodeOk;
            const Point s{double(l), FittedPosition(start, l)};
            Point e;
            if (pass.perpendicular) {
                const double denom = 1 + stop.b * bm;
                if (std::fabs(denom) < 1e-9) continue;
                const double t = (-stop.b * s.line - stop.c - s.pos) / denom;
                e = {s.line + bm * t, s.pos + t};
            } else {
                e = {double(l), FittedPosition(stop, l)};
            }
            const double dl = e.line - s.line, dp = e.pos - s.pos;
            const double span = std::hypot(dl, dp);
            if (!std::isfinite(span) || span < 1) continue;
            const double ul = dl / span, up = dp / span;
            Point a{s.line - ul * meanWidth, s.pos - up * meanWidth};
            Point b{e.line + ul * meanWidth, e.pos + up * meanWidth};
            // Offsets of the start and the stop from the clamped first point, along the line.
            int32_t ax, ay, sx, sy, ex, ey;
            ToImage(ctx, a, &ax, &ay);
            ToImage(ctx, s, &sx, &sy);
            ToImage(ctx, e, &ex, &ey);
            const double startOffset = std::hypot(double(sx - ax), double(sy - ay));
            const double stopOffset = std::hypot(double(ex - ax), double(ey - ay));
            const LineOutcome outcome = ReadOneLine(pr, a, b, startOffset, stopOffset, meanWidth, result);
            if (outcome == LineOutcome::kNoMemory) return kDecodeNoMemory;
            if (outcome == LineOutcome::kAccepted) return kDecodeOk;
            if (!pr.located && ++pr.linesSampled >= kLinesToLocate) return kDecodeOk;
            if (!pr.startSeen && pr.linesWithoutStart >= kLinesToFindStart) return kDecodeOk;
        }
    }
    return kDecodeOk;
}

}  // namespace

int ReadPairs(ScanContext& ctx, ScanResult& result)
{
    // Gather the pairs, ordered by distance; equal distances keep the order the pairs were formed in.
    Pair all[kPairingCount * kMaxPairsFormed];
    int n = 0;
    for (const GrowList<Pair>& pairs : ctx.pairs)
        for (const Pair& p : pairs)
            if (n < kPairingCount * kMaxPairsFormed) all[n++] = p;
    std::stable_sort(all, all + n, [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    if (ctx.deadline.Expired()) return kDecodeOk;
    auto span = [](const Pair& p) { return int64_t{p.stop->maxPosition} - p.start->minPosition; };
    // Each exchange puts the wider of two spans first, so it removes one inverted couple and the
    // passes end; a pass moves at least once, so no more passes than couples are ever needed.
    const int64_t maxPasses = int64_t{n} * (n - 1) / 2 + 1;
    for (int64_t pass = 0, moved = 1; moved != 0 && pass <= maxPasses; ++pass) {
        moved = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const bool shares = all[i].start == all[i + 1].start || all[i].stop == all[i + 1].stop;
            if (shares && span(all[i + 1]) > span(all[i])) {
                std::swap(all[i], all[i + 1]);
                moved = 1;
            }
        }
        if (ctx.deadline.Expired()) return kDecodeOk;
    }
    const int reads = std::min(n, kMaxPairsRead - ctx.pairsRead);
    for (int i = 0; i < reads; ++i) {
        if (ctx.deadline.Expired()) return kDecodeOk;
        ++ctx.pairsRead;
        // A pair whose longest text is no longer than the best one cannot replace it.
        const int fixedLength = FixedTextLength(all[i].start->symbology);
        if (fixedLength > 0 && fixedLength <= result.length) continue;
        if (!PairFitsFixedWidth(*all[i].start, *all[i].stop)) continue;
        const int rc = ReadPair(ctx, *all[i].start, *all[i].stop, result);
        if (rc != kDecodeOk) return rc;
    }
    return kDecodeOk;
}

namespace {

bool CodabarStopGrouped(const ScanContext& ctx)
{
    for (const int orientation : {0, 90})
        for (const int kind : {kReversedStop, kForwardStop})
            for (const Group& g : ctx.groups.at(orientation, kind))
                if (g.symbology == kCodabar && g.members >= 2) return true;
    return false;
}

// The search's stages, with the Codabar retry.
int SearchGroups(ScanContext& ctx, ScanResult& result)
{
    FindPatternCandidates(ctx);
    GroupCandidates(ctx);
    PairGroups(ctx);
    const int rc = ReadPairs(ctx, result);
    if (rc != kDecodeOk || result.text != nullptr || !ctx.enabled[kCodabar] || ctx.codabarOnePixel ||
        ctx.pairsRead >= kMaxPairsRead || ctx.deadline.Expired() || !CodabarStopGrouped(ctx))
        return rc;
    bool enabled[kSymbologyCount];
    std::copy(std::begin(ctx.enabled), std::end(ctx.enabled), enabled);
    std::fill(std::begin(ctx.enabled), std::end(ctx.enabled), false);
    ctx.enabled[kCodabar] = true;
    ctx.codabarOnePixel = true;
    ctx.candidates.Clear();
    ctx.groups.Clear();
    for (auto& a : ctx.pairs) a.Clear();
    if (ctx.onePixelState == 1)
        ctx.candidates.Swap(ctx.onePixelCodabar);
    else
        FindPatternCandidates(ctx);
    GroupCandidates(ctx);
    PairGroups(ctx);
    const int again = ReadPairs(ctx, result);
    std::copy(std::begin(enabled), std::end(enabled), ctx.enabled);
    ctx.codabarOnePixel = false;
    return again;
}

// ---- Frames too thin for the search ----------------------------------------------------------

// Scan lines lie six pixels apart from the sixth on and a group needs two of them, so a frame of
// twelve pixels or fewer across the scan direction shows the search nothing; its lines are read
// one by one instead.
constexpr int32_t kThinAcross = 12;
// Distinct texts kept over the lines of a thin frame.
constexpr int kMaxThinTexts = 16;
// Work allowed for a thin frame, in steps of the line readers (a pattern read counts as
// kThinReadCost steps): every start of a long line may be tried against every stop after it, so a
// long strip of noise is bounded here, with or without a time limit.
constexpr int64_t kThinSteps = int64_t{1} << 21;
constexpr int64_t kThinReadCost = 32;

// The longest checked text of the line in ctx.line (`samples` values, both ends at the image
// border), symbols read in the line's direction, with the start and stop tests of the search and
// its quiet zones, but for EAN, UPC and Interleaved 2 of 5, whose edges the light runs of their
// own unit decide (ShowsQuietZones). Its length (0 when none) with the text in `text` and the
// symbology in `*symbology`.
int ReadLineAlone(ScanContext& ctx, int samples, int* values, char* text, int capacity, int* symbology, int64_t* steps)
{
    int count = 0;
    if (ExtractRunWidthsLightEnds(ctx.line, samples, ctx.runs, ctx.runCapacity, &count) != kRunsOk) return 0;
    const int32_t* runs = ctx.runs;
    int32_t at = 0;
    for (int i = 0; i < count; ++i) {
        ctx.positions[i] = at;
        at += runs[i];
    }
    int best = 0;
    for (int s = 0; s < kSymbologyCount; ++s) {
        if (!ctx.enabled[s]) continue;
        const SymbologyRow& row = RowOf(ctx, s);
        const Geometry& g = row.geometry;
        const int startElements = ElementsFor(g, ReadType::kStart);
        const int stopElements = ElementsFor(g, ReadType::kStop);
        const bool ownEdges = GuardedSymbology(s);
        for (int j = 1; j + startElements <= count; j += 2) {
            if (--*steps < 0 || ((j & 63) == 1 && ctx.deadline.Expired())) return best;
            if (!ownEdges && j != 1 && int64_t{runs[j - 1]} * g.outerStartBar <= int64_t{g.quietBefore} * runs[j])
                continue;
            *steps -= kThinReadCost;
            if (!row.ops.startTest(row.ops.readElements(runs + j, ReadType::kStart, false).value)) continue;
            for (int last = j + 2; last < count; last += 2) {
                if (--*steps < 0) return best;
                const int elements = last - j + 1;
                if (elements < startElements || !row.ops.countValid(elements)) continue;
                if (!ownEdges && last + 2 < count &&
                    int64_t{runs[last + 1]} * g.outerStopBar <= int64_t{g.quietAfter} * runs[last])
                    continue;
                *steps -= kThinReadCost;
                if (!row.ops.stopTest(
                        row.ops.readElements(runs + last - stopElements + 1, ReadType::kStop, false).value))
                    continue;
                if (!ShowsQuietZones(ctx, static_cast<Symbology>(s), samples, j, elements, true, true)) continue;
                if (row.ops.readCharacters(runs + j, elements, values) < 0) continue;
                if (DropDisagreeingReading(ctx, s, samples, count, j, elements, values) > 0) continue;
                const int chars = row.ops.characterCount(elements);
                bool complete = chars > 0;
                for (int i = 0; i < chars && complete; ++i) complete = values[i] >= 0;
                if (!complete) continue;
                char* out = text + capacity;  // the second half of the buffer holds the trial
                const int length = row.ops.finish(values, chars, ctx.options, out, capacity);
                if (length <= best) continue;
                std::memcpy(text, out, static_cast<size_t>(length));
                best = length;
                *symbology = s;
            }
        }
    }
    return best;
}

struct ThinText {
    int symbology;
    int length;
    int lines;
    char* text;
};

// Reads every line of a thin frame on its own, in both directions, and keeps the text read on
// the most lines (the longer, then the first, on a tie). An EAN or UPC text read on a single line
// while other lines through the symbol read another one is not taken: one line has no vote to
// outweigh a misread.
int ReadThinLines(ScanContext& ctx, ScanResult& result)
{
    const bool rows = ctx.orientation == 0;
    const int32_t lines = rows ? ctx.height : ctx.width;
    const int32_t length = rows ? ctx.width : ctx.height;
    if (length > ctx.lineCapacity || length < 2) return kDecodeOk;
    const int capacity = TextCapacity(ctx.runCapacity);
    int* values = static_cast<int*>(CoreAlloc(static_cast<size_t>(ctx.runCapacity) * sizeof(int)));
    char* text = static_cast<char*>(CoreAlloc(2 * static_cast<size_t>(capacity)));
    ThinText texts[kMaxThinTexts];
    int distinct = 0;
    int64_t steps = kThinSteps;
    int rc = values != nullptr && text != nullptr ? kDecodeOk : kDecodeNoMemory;
    for (int32_t l = 0; l < lines && rc == kDecodeOk && steps > 0 && !ctx.deadline.Expired(); ++l) {
        for (int direction = 0; direction < 2 && rc == kDecodeOk; ++direction) {
            const int32_t from = direction == 0 ? 0 : length - 1;
            const int32_t to = length - 1 - from;
            if (rows)
                SampleAlongLine(ctx.image, ctx.width, ctx.height, ctx.stride, from, l, to, l, ctx.line, 0, length, 0);
            else
                SampleAlongLine(ctx.image, ctx.width, ctx.height, ctx.stride, l, from, l, to, ctx.line, 0, length, 0);
            int symbology = -1;
            const int n = ReadLineAlone(ctx, length, values, text, capacity, &symbology, &steps);
            if (n <= 0) continue;
            int k = 0;
            while (k < distinct && !(texts[k].symbology == symbology && texts[k].length == n &&
                                     std::memcmp(texts[k].text, text, static_cast<size_t>(n)) == 0))
                ++k;
            if (k < distinct) {
                ++texts[k].lines;
            } else if (distinct < kMaxThinTexts) {
                char* copy = static_cast<char*>(CoreAlloc(static_cast<size_t>(n)));
                if (copy == nullptr) {
                    rc = kDecodeNoMemory;
                    break;
                }
                std::memcpy(copy, text, static_cast<size_t>(n));
                texts[distinct++] = {symbology, n, 1, copy};
            }
        }
    }
    int chosen = -1;
    for (int k = 0; k < distinct; ++k) {
        if (chosen < 0 || texts[k].lines > texts[chosen].lines ||
            (texts[k].lines == texts[chosen].lines && texts[k].length > texts[chosen].length))
            chosen = k;
    }
    if (chosen >= 0 && texts[chosen].lines == 1 && EanFamily(texts[chosen].symbology)) {
        for (int k = 0; k < distinct; ++k)
            if (k != chosen && EanFamily(texts[k].symbology)) chosen = -1;
    }
    if (rc == kDecodeOk && chosen >= 0 && texts[chosen].length > result.length) {
        char* copy = static_cast<char*>(CoreAlloc(static_cast<size_t>(texts[chosen].length) + 1));
        if (copy == nullptr) {
            rc = kDecodeNoMemory;
        } else {
            std::memcpy(copy, texts[chosen].text, static_cast<size_t>(texts[chosen].length));
            copy[texts[chosen].length] = '\0';
            std::free(result.text);
            result.text = copy;
            result.length = texts[chosen].length;
            result.symbology = texts[chosen].symbology;
        }
    }
    for (int k = 0; k < distinct; ++k) std::free(texts[k].text);
    std::free(values);
    std::free(text);
    return rc;
}

}  // namespace

int SearchFrame(ScanContext& ctx, ScanResult& result)
{
    const int rc = SearchGroups(ctx, result);
    const int32_t across = ctx.orientation == 0 ? ctx.height : ctx.width;
    if (rc != kDecodeOk || result.text != nullptr || across > kThinAcross || ctx.deadline.Expired()) return rc;
    return ReadThinLines(ctx, result);
}

}  // namespace pyxora::linear
