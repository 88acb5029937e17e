// Interleaved 2 of 5: digit pairs, the first in the bars and the second in the spaces, and the
// optional modulo-10 check digit.
#include "linear/elements.h"

#include <algorithm>
#include <cmath>

namespace pyxora::linear {
namespace {

// Two of five: five elements, wide = 1, first element most significant.
constexpr std::array<int, 10> kTwoOfFive = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};

int FindFiveBit(int key)
{
    for (int d = 0; d < 10; ++d)
        if (kTwoOfFive[static_cast<std::size_t>(d)] == key) return d;
    return -1;
}

constexpr Geometry kGeometry{.widest = 2,
                             .elements = 10,
                             .modules = 14,
                             .startElements = 4,
                             .startModules = 4,
                             .stopElements = 3,
                             .stopModules = 4,
                             .quietBefore = 10,
                             .quietAfter = 10,
                             .outerStartBar = 2,
                             .outerStopBar = 2};

}  // namespace

int LookupInterleaved25(const int* c, int, ReadType type)
{
    const int* pair = c;
    if (type == ReadType::kStart) {
        if (c[0] != 1 || c[1] != 1 || c[2] != 1 || c[3] != 1) return kElementBadStartGuard;
        pair = c + 4;
    } else if (type == ReadType::kStop) {
        if (c[10] != 2 || c[11] != 1 || c[12] != 1) return kElementBadStopGuard;
    }
    int bars = 0, spaces = 0;
    for (int i = 0; i < 5; ++i) {
        if (pair[2 * i] < 1 || pair[2 * i] > 2 || pair[2 * i + 1] < 1 || pair[2 * i + 1] > 2) return kElementNotInTable;
        bars = bars * 2 + pair[2 * i] - 1;
        spaces = spaces * 2 + pair[2 * i + 1] - 1;
    }
    const int first = FindFiveBit(bars), second = FindFiveBit(spaces);
    if (first < 0 || second < 0) return kElementNotInTable;
    return first * 10 + second;
}

namespace {

ElementRead ReadInterleaved25(const int32_t* r, ReadType t, bool b)
{
    return ReadModuleCounts(kGeometry, LookupInterleaved25, r, t, b);
}

bool CountInterleaved25(int n)
{
    return n >= 7 && (n - 7) % 10 == 0 && (n - 7) / 10 >= 1;
}
int CharsInterleaved25(int n)
{
    return (n - 7) / 5;
}

// A symbol seen at a slant narrows steadily from one end to the other, by more than the guard's
// tolerance from pair to pair where the slant is steep. A pair the guard refuses is still taken
// when its width is within the tolerance of the steady trend of all the pairs' widths (a straight
// line through their logarithms, fitted by least squares) and the pair before it is too: a
// pair that lost or gained a run stands out from the trend as from its neighbour.
int ReadCharsInterleaved25(const int32_t* runs, int n, int* values)
{
    constexpr double kTolerance = 1.1;
    constexpr int kMaxPairs = 64;
    const int pairs = (n - 7) / 10;
    WidthGuard guard(kTolerance);
    ElementRead read[kMaxPairs];
    bool accepted[kMaxPairs];
    bool refused = false;  // a pair read whose width the guard refused
    for (int p = 0; p < pairs; ++p) {
        const ReadType type = p == pairs - 1 ? ReadType::kStop : ReadType::kData;
        const ElementRead r = ReadInterleaved25(runs + 4 + 10 * p, type, false);
        const bool ok = guard.Accept(r.width);
        if (p < kMaxPairs) {
            read[p] = r;
            accepted[p] = ok;
            refused = refused || (!ok && r.value >= 0);
        }
        const int v = ok ? r.value : -1;
        values[2 * p] = v < 0 ? -1 : v / 10;
        values[2 * p + 1] = v < 0 ? -1 : v % 10;
    }
    const int fitted = std::min(pairs, kMaxPairs);
    if (!refused || fitted < 3) return 0;
    double logWidth[kMaxPairs];
    double sumP = 0, sumL = 0, sumPP = 0, sumPL = 0;
    for (int p = 0; p < fitted; ++p) {
        logWidth[p] = std::log(double(std::max<int64_t>(read[p].width, 1)));
        sumP += p, sumL += logWidth[p], sumPP += double(p) * p, sumPL += p * logWidth[p];
    }
    const double denom = fitted * sumPP - sumP * sumP;
    const double slope = (fitted * sumPL - sumP * sumL) / denom, offset = (sumL - slope * sumP) / fitted;
    auto onTrend = [&](int p) { return std::fabs(logWidth[p] - (offset + slope * p)) <= std::log(kTolerance); };
    for (int p = 1; p < fitted; ++p) {
        if (accepted[p] || read[p].value < 0 || !onTrend(p) || !onTrend(p - 1)) continue;
        values[2 * p] = read[p].value / 10;
        values[2 * p + 1] = read[p].value % 10;
    }
    return 0;
}

int FinishInterleaved25(const int* values, int count, const FinishOptions& options, char* out, int capacity)
{
    if (count < 2) return kFinishRejected;
    for (int i = 0; i < count; ++i)
        if (values[i] < 0 || values[i] >= 10) return kFinishRejected;
    int n = count;
    if (options.interleaved25Check) {
        if (!Mod10(values, count, 3)) return kFinishRejected;
        --n;
    }
    return PutDigits(values, n, out, capacity);
}

}  // namespace

const SymbologyRow kInterleaved25Row = {
    .symbology = kInterleaved25,
    .id = kIdInterleaved25,
    .name = "Interleaved 2 of 5",
    .alphabet = 10,
    .geometry = kGeometry,
    .ops = {.startTest = AnyRead,
            .stopTest = AnyRead,
            .countValid = CountInterleaved25,
            .readElements = ReadInterleaved25,
            .characterCount = CharsInterleaved25,
            .readCharacters = ReadCharsInterleaved25,
            .finish = FinishInterleaved25},
};

}  // namespace pyxora::linear
