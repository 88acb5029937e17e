// The module-count reader shared by every symbology but Codabar, and the small helpers of the
// finishing steps.
#include "linear/elements.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace pyxora::linear {
namespace {

constexpr int kMaxElements = 16;

// Rounding of scaled / f to a module count: the quotient, plus one when it is 0 or the remainder
// is at least half of f, that is 1 below 1.5 f and k where 2 scaled lies in [(2k - 1) f, (2k + 1) f).
// Counts only matter up to one beyond the widest element (a count above that fails even when
// rounded the other way), so they are found by comparing with the odd multiples of f instead of
// dividing. `bounds[k]` = (2k + 1) f for k = 1 .. limit.
struct CountBounds {
    int64_t bounds[6];
    int limit;
    CountBounds(int64_t f, int highest) : limit(highest)
    {
        for (int k = 1; k <= highest; ++k) bounds[k] = (2 * int64_t{k} + 1) * f;
    }
    // The count of `scaled`, at most limit + 1 (meaning "more than limit").
    int Count(int64_t scaled) const
    {
        const int64_t twice = 2 * scaled;
        int c = 1;
        while (c <= limit && twice >= bounds[c]) ++c;
        return c;
    }
};

// Carries the rounding error along the elements (forward or backward). `flip` >= 0 rounds that
// element the other way. With `largest`, also finds the element of the largest absolute remainder
// (the first in line order of equals). False when a count leaves 1..widest.
template<bool kForward>
bool CarryRound(const int64_t* scaled, int n, int64_t f, const CountBounds& rounding, int widest, int flip, int* counts,
                int* largest)
{
    int64_t carry = 0;
    int64_t largestSize = -1;
    for (int step = 0; step < n; ++step) {
        const int i = kForward ? step : n - 1 - step;
        const int64_t s = scaled[i] + carry;
        int c = rounding.Count(s);
        if (c > widest + 1) return false;  // beyond reach of the flip too
        int64_t r = s - int64_t{c} * f;
        if (i == flip) {
            if (r > 0)
                ++c;
            else if (r < 0)
                --c;
            else
                return false;
            r = s - int64_t{c} * f;
        }
        if (c < 1 || c > widest) return false;
        counts[i] = c;
        carry = r;
        if (largest != nullptr) {
            const int64_t size = std::llabs(r);
            if (kForward ? size > largestSize : size >= largestSize) {
                largestSize = size;
                *largest = i;
            }
        }
    }
    return true;
}

bool SameCounts(const int* a, const int* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

int ElementsFor(const Geometry& g, ReadType type)
{
    switch (type) {
    case ReadType::kStart:
        return g.elements + g.startElements;
    case ReadType::kStop:
        return g.elements + g.stopElements;
    case ReadType::kData:
        break;
    }
    return g.elements;
}

int ModulesFor(const Geometry& g, ReadType type)
{
    switch (type) {
    case ReadType::kStart:
        return g.modules + g.startModules;
    case ReadType::kStop:
        return g.modules + g.stopModules;
    case ReadType::kData:
        break;
    }
    return g.modules;
}

ElementRead ReadModuleCounts(const Geometry& g, PatternLookup lookup, const int32_t* runs, ReadType type, bool backward)
{
    ElementRead out;
    const int n = ElementsFor(g, type);
    const int m = ModulesFor(g, type);
    int32_t w[kMaxElements];
    int64_t f = 0;
    int32_t wmax = 0, wmin = INT32_MAX;
    for (int i = 0; i < n; ++i) {
        w[i] = backward ? runs[n - 1 - i] : runs[i];
        if (w[i] < 0) return out;
        f += w[i];
        wmax = std::max(wmax, w[i]);
        wmin = std::min(wmin, w[i]);
    }
    if (wmin == 0) return out;
    if (wmax / wmin > 4 * g.widest) return out;

    int64_t scaled[kMaxElements];
    for (int i = 0; i < n; ++i) scaled[i] = int64_t{w[i]} * m;
    // The sign of each step between neighbouring widths, for the consistency test.
    int order[kMaxElements];
    for (int i = 0; i + 1 < n; ++i) order[i] = (w[i] > w[i + 1]) - (w[i] < w[i + 1]);

    int code = kElementInconsistent;
    bool found = false;
    int64_t bestError = 0;
    int counts[kMaxElements];
    int forwardLargest = 0, backwardLargest = 0;
    bool forwardOk = false, backwardOk = false;
    int lastCounts[kMaxElements];
    bool tested = false;

    const CountBounds bounds(f, g.widest + 1);
    for (int rounding = 1; rounding <= 5; ++rounding) {
        bool ok = true;
        switch (rounding) {
        case 1:
            for (int i = 0; i < n; ++i) counts[i] = std::min(bounds.Count(scaled[i]), g.widest);
            break;
        case 2:
            ok = forwardOk = CarryRound<true>(scaled, n, f, bounds, g.widest, -1, counts, &forwardLargest);
            break;
        case 3:
            ok = forwardOk && CarryRound<true>(scaled, n, f, bounds, g.widest, forwardLargest, counts, nullptr);
            break;
        case 4:
            ok = backwardOk = CarryRound<false>(scaled, n, f, bounds, g.widest, -1, counts, &backwardLargest);
            break;
        case 5:
            ok = backwardOk && CarryRound<false>(scaled, n, f, bounds, g.widest, backwardLargest, counts, nullptr);
            break;
        }
        if (!ok) continue;
        // A rounding that repeats the last tested counts gives the same outcome again.
        if (tested && SameCounts(counts, lastCounts, n)) continue;
        tested = true;
        std::copy(counts, counts + n, lastCounts);
        for (int i = 0; i + 1 < n && ok; ++i) ok = (counts[i] - counts[i + 1]) * order[i] >= 0;
        if (!ok) continue;
        const int value = lookup(counts, n, type);
        code = value;
        if (value < 0) continue;
        int64_t error = 0;
        for (int i = 0; i < n; ++i) error += std::llabs(scaled[i] - int64_t{counts[i]} * f);
        if (!found || error < bestError) {
            found = true;
            bestError = error;
            out.value = value;
        }
        if (bestError == 0) break;  // no later rounding can do better
    }
    if (!found) out.value = code;
    out.width = type == ReadType::kData ? f : f * g.modules / m;
    return out;
}

// The character a full-ASCII shift pair gives: '$', '%', '/', '+' (as 0..3) with a letter 0..25.
int FullAsciiByte(int shift, int letter)
{
    static constexpr int kPercent[26] = {27, 28, 29,  30,  31,  59,  60,  61, 62, 63, 91,  92,  93,
                                         94, 95, 123, 124, 125, 126, 127, 0,  64, 96, 127, 127, 127};
    switch (shift) {
    case 0:
        return 1 + letter;
    case 1:
        return kPercent[letter];
    case 2:
        return '!' + letter;
    default:
        return 'a' + letter;
    }
}

bool Mod10(const int* digits, int n, int firstWeight)
{
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += digits[i] * ((i % 2 == 0) ? firstWeight : 4 - firstWeight);
    return sum % 10 == 0;
}

int PutDigits(const int* digits, int n, char* out, int capacity)
{
    if (n > capacity) return kFinishRejected;
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>('0' + digits[i]);
    return n;
}

bool SubPixelWidths(const uint8_t* line, int samples, const int32_t* runs, int count, int first, int elements,
                    int32_t* out)
{
    constexpr int kScale = 64;
    if (first < 1 || elements < 1 || first + elements >= count) return false;
    int64_t at = 0, span = 0;
    for (int r = 0; r < first; ++r) at += runs[r];
    for (int r = first; r < first + elements; ++r) span += runs[r];
    // The levels an edge's threshold lies between: the lightest and darkest samples within eight
    // mean runs of it, which hold the symbol's full light and dark but not glare or shadow farther
    // along.
    const int64_t reach = std::max<int64_t>(4, (8 * span + elements - 1) / elements);
    double previous = 0;
    for (int k = 0; k <= elements; ++k) {
        const int r = first + k;  // the run after this edge
        const int64_t from = at - runs[r - 1], to = at + runs[r];
        const bool falling = k % 2 == 0;  // light before, dark after
        int light = 0, dark = 255;
        for (int64_t i = std::max<int64_t>(0, at - reach); i < std::min<int64_t>(samples, at + reach); ++i) {
            light = std::max<int>(light, line[i]);
            dark = std::min<int>(dark, line[i]);
        }
        const double threshold = (light + dark) / 2.0;
        // The crossing between pixels i and i + 1, nearest the whole-pixel edge (between at - 1 and
        // at); the whole-pixel edge where none is that near.
        double edge = double(at);
        for (const int64_t i : {at - 1, at - 2, at}) {
            if (i < 0 || i + 1 >= samples || i < from || i + 1 >= to) continue;
            const double a = line[i], b = line[i + 1];
            const bool crosses =
                falling ? (a >= threshold && threshold >= b && a > b) : (a <= threshold && threshold <= b && a < b);
            if (!crosses) continue;
            edge = double(i) + 0.5 + (a - threshold) / (a - b);
            break;
        }
        if (k > 0) {
            const double width = (edge - previous) * kScale;
            if (!(width >= 1) || width > double(INT32_MAX)) return false;
            out[k - 1] = static_cast<int32_t>(std::lround(width));
        }
        previous = edge;
        if (k < elements) at += runs[r];
    }
    return true;
}

int TextCapacity(int count)
{
    return 2 * (count > 0 ? count : 0) + 8;
}

}  // namespace pyxora::linear
