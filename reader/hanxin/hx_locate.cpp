/*
 * Finds version, level and mask from a candidate's corner points, in two independent ways.
 * LocateHanXinCandidate walks out from one corner at a time: the measured sides give two
 * directions, the runs of the corner pattern give a module size along each, and 17 modules are
 * stepped to and sampled. After a band is read, the pairs it completes are decoded, so reading
 * ends with the first pair that works. LocateHanXinByCorners instead assumes each version in turn,
 * maps the band modules through the corner centres and keeps the versions that the bands confirm.
 * No state is kept between calls.
 */
#include "hanxin/hx_locate.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>

#include "decode/lines.h"
#include "hanxin/hx_function_info.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_sample.h"

namespace pyxora {
namespace {

// The pair (-1, -1) marks a point that was not found; -1 in one coordinate alone does not count.
bool Missing(ImagePoint p)
{
    return p.x == -1 && p.y == -1;
}

// Side k owns edge points 2k and 2k + 1 and lies between corners k and (k + 1) % 4, so side 3 uses
// points 6 and 7 and joins R3 and R0.
LineSegment SideSegment(const HanXinCandidate& c, int side)
{
    const ImagePoint a = c.edge[2 * side], b = c.edge[2 * side + 1];
    return LineSegment{a.x, a.y, b.x, b.y};
}

LineSegment Reversed(const LineSegment& s)
{
    return LineSegment{s.x2, s.y2, s.x1, s.y1};
}

// Equal edge points give no direction, so such a side is unusable, as is one whose points both
// still hold the (-1, -1) mark.
bool SideMeasured(const HanXinCandidate& c, int side)
{
    const ImagePoint a = c.edge[2 * side], b = c.edge[2 * side + 1];
    return !(a.x == -1 && a.y == -1 && b.x == -1 && b.y == -1) && !(a.x == b.x && a.y == b.y);
}

uint8_t ModuleAt(const HxImage& image, ImagePoint p)
{
    if (!image.Inside(p)) return kHxModuleAbsent;
    return image.Dark(p.x, p.y) ? kHxModuleDark : kHxModuleLight;
}

ImagePoint Step(const LineSegment& d, double modules, double size, ImagePoint from)
{
    // Starts far outside the image, so a step that writes no point is read by ModuleAt as absent
    // and not as some real pixel.
    ImagePoint out{-kFarCoordinate, -kFarCoordinate};
    StepAlongDirection(d.x1, d.y1, d.x2, d.y2, modules * size, from.x, from.y, &out);
    return out;
}

// The outer edge of the corner pattern along `b` from `p` (skip dark, then light, dark, light,
// dark runs in proportion) and the inner end of the dark run at `p` along -b.
bool EdgePair(const HxImage& image, ImagePoint p, const LineSegment& b, ImagePoint* edge, ImagePoint* inner)
{
    constexpr int kOuter = 200, kInner = 60;
    ImagePoint pts[kOuter];
    const int32_t dx = b.x2 - b.x1, dy = b.y2 - b.y1;
    if (dx == 0 && dy == 0) return false;
    int n = TraceLinePoints(p.x, p.y, p.x + dx, p.y + dy, pts, kOuter, kOuter);
    int i = 0;
    while (i < n && image.Inside(pts[i]) && image.Dark(pts[i].x, pts[i].y)) ++i;
    int32_t runs[4] = {0, 0, 0, 0};
    int found = -1;
    for (int r = 0; r < 4; ++r) {
        const bool wantDark = (r % 2) == 1;
        while (i < n && image.Inside(pts[i]) && image.Dark(pts[i].x, pts[i].y) == wantDark) {
            ++runs[r];
            ++i;
        }
        // Each run must be non-empty and must end inside the image within the traced points, so a
        // pattern cut off by the border yields no measure.
        if (i >= n || !image.Inside(pts[i]) || runs[r] == 0) return false;
        if (r == 3) found = i - 1;
    }
    for (int j = 0; j < 3; ++j) {
        // A run may be from about half to twice as long as the next one: if the next has 4 pixels,
        // lo is int(2.5) = 2 and hi is 8.
        const int32_t lo = int32_t((runs[j + 1] + 1) * 0.5), hi = 2 * runs[j + 1];
        if (runs[j] < lo || runs[j] > hi) return false;
    }
    *edge = pts[found];
    n = TraceLinePoints(p.x, p.y, p.x - dx, p.y - dy, pts, kInner, kInner);
    int k = 0;
    while (k < n && image.Inside(pts[k]) && image.Dark(pts[k].x, pts[k].y)) ++k;
    // Fails when the trace does not start on a dark pixel, or when the dark run is longer than the
    // 60 traced points. Unlike the outer edge, a run stopped by the image border is accepted.
    if (k == 0 || k >= n) return false;
    *inner = pts[k - 1];
    return true;
}

}  // namespace

bool CheckCandidateCorners(int32_t width, int32_t height, const HanXinCandidate& c)
{
    if (width <= 0 || height <= 0) return false;
    // The null pixel pointer is enough because only Inside is called on this frame.
    const HxImage frame{nullptr, width, height, width};
    // A decodable pair joins a band of R0 or R2 with one of R1 or R3, so each of these two
    // diagonals needs a corner in the image.
    if (!(frame.Inside(c.R[0]) || frame.Inside(c.R[2]))) return false;
    if (!(frame.Inside(c.R[1]) || frame.Inside(c.R[3]))) return false;
    for (int side = 0; side < 4; ++side) {
        if (!frame.Inside(c.R[side]) || !frame.Inside(c.R[(side + 1) % 4])) continue;
        const ImagePoint a = c.edge[2 * side], b = c.edge[2 * side + 1];
        if (a.x == b.x && a.y == b.y) return false;
    }
    return true;
}

bool SideDirectionsAtCorner(const HxImage& image, const HanXinCandidate& c, int slot, LineSegment* d1, LineSegment* d2)
{
    // Per slot: the side and corner each direction needs, and whether the side is reversed.
    struct Rule {
        int side;
        int corner;
        bool reverse;
    };
    // Each rule names a side that meets the slot's corner and the corner at that side's far end:
    // slot 0 takes side 3 with R3 and side 0 with R1. The slot's own corner is tested by
    // ReadFunctionBand.
    static constexpr Rule kD1[4] = {{3, 3, true}, {1, 2, true}, {1, 1, true}, {3, 0, false}};
    static constexpr Rule kD2[4] = {{0, 1, true}, {0, 0, false}, {2, 3, true}, {2, 2, true}};
    if (slot < 0 || slot > 3) return false;
    auto take = [&](const Rule& r, LineSegment* out) {
        if (Missing(c.R[r.corner]) || !image.Inside(c.R[r.corner]) || !SideMeasured(c, r.side)) return false;
        const LineSegment s = SideSegment(c, r.side);
        *out = r.reverse ? Reversed(s) : s;
        return true;
    };
    const bool has1 = take(kD1[slot], d1);
    const bool has2 = take(kD2[slot], d2);
    if (has1 && has2) return true;
    if (has1) {
        // With one side known, the other direction is taken as square to it, which ignores any
        // skew of the symbol.
        PerpendicularSegment(d1->x1, d1->y1, d1->x2, d1->y2, d1->x1, d1->y1, d2);
        return true;
    }
    if (has2) {
        // The turn goes backwards here, from d2 to d1, so the perpendicular is reversed to keep
        // the same handedness as when d2 is derived from d1.
        LineSegment p{};
        PerpendicularSegment(d2->x1, d2->y1, d2->x2, d2->y2, d2->x1, d2->y1, &p);
        *d1 = Reversed(p);
        return true;
    }
    return false;
}

double ModuleSizeAcross(const HxImage& image, ImagePoint c, const LineSegment& a, const LineSegment& b)
{
    const int32_t ax = a.x2 - a.x1, ay = a.y2 - a.y1;
    if ((ax == 0 && ay == 0) || (b.x2 == b.x1 && b.y2 == b.y1)) return 0.0;
    double sum = 0;
    int pairs = 0;
    for (int sign = 1; sign >= -1; sign -= 2) {
        ImagePoint starts[5];
        TraceLinePoints(c.x, c.y, c.x + sign * ax, c.y + sign * ay, starts, 5, 5);
        // Three failed lines in a row end this direction; a success resets the count, so a lone
        // broken line does not stop the walk.
        int misses = 0;
        for (const ImagePoint& p : starts) {
            ImagePoint edge{}, inner{};
            if (EdgePair(image, p, b, &edge, &inner)) {
                // Both end pixels belong to the pattern: the span is one pixel longer than their distance.
                sum += Distance(edge.x, edge.y, inner.x, inner.y) + 1.0;
                ++pairs;
                misses = 0;
            } else if (++misses == 3) {
                break;
            }
        }
    }
    // The measured span is seven modules wide: end points 20 pixels apart give 21 pixels, or 3 a
    // module.
    return pairs == 0 ? 0.0 : sum / pairs / 7.0;
}

bool ModuleSizesAtCorner(const HxImage& image, ImagePoint c, int slot, const LineSegment& d1, const LineSegment& d2,
                         double* size2, double* size1)
{
    // EdgePair must walk from the corner through the rest of the pattern, and at slots 0 and 2
    // that way runs against d1.
    const LineSegment d1Out = (slot == 0 || slot == 2) ? Reversed(d1) : d1;
    double s2 = ModuleSizeAcross(image, c, d1, d2);
    double s1 = ModuleSizeAcross(image, c, d2, d1Out);
    if (s1 == 0 && s2 == 0) return false;
    // One measured direction stands in for the other, so both sizes are non-zero on success.
    if (s1 == 0) s1 = s2;
    if (s2 == 0) s2 = s1;
    *size1 = s1;
    *size2 = s2;
    return true;
}

void ReadBandModules(const HxImage& image, int slot, ImagePoint c, const LineSegment& d1, const LineSegment& d2,
                     double m1, double m2, uint8_t out[17])
{
    auto read = [&](const LineSegment& d, double m, ImagePoint from, int t) {
        return ModuleAt(image, Step(d, t, m, from));
    };
    int n = 0;
    // The first arm gives nine modules and the second eight, because the module where they meet is
    // read once: counted along d1 and d2, the first arm ends at (3, -3) and the second begins at
    // (2, -3).
    if (slot == 0 || slot == 2) {
        const ImagePoint s = Step(d1, 3, m1, c);
        for (int t = 5; t >= -3; --t) out[n++] = read(d2, m2, s, t);
        const ImagePoint s2 = Step(d2, -3, m2, c);
        for (int t = 2; t >= -5; --t) out[n++] = read(d1, m1, s2, t);
    } else if (slot == 1) {
        const ImagePoint s = Step(d2, -3, m2, c);
        for (int t = 5; t >= -3; --t) out[n++] = read(d1, m1, s, t);
        const ImagePoint s2 = Step(d1, -3, m1, c);
        for (int t = -2; t <= 5; ++t) out[n++] = read(d2, m2, s2, t);
    } else {
        // At this slot the arms lie 7 modules out along d2 and d1 and meet at (7, 7), which again
        // only the first arm reads.
        const ImagePoint s = Step(d2, 7, m2, c);
        for (int t = -1; t <= 7; ++t) out[n++] = read(d1, m1, s, t);
        const ImagePoint s2 = Step(d1, 7, m1, c);
        for (int t = 6; t >= -1; --t) out[n++] = read(d2, m2, s2, t);
    }
}

void ReadFunctionBand(const HxImage& image, const HanXinCandidate& c, int slot, uint8_t out[17])
{
    // Absent values go in first, so each early return below still leaves a complete band.
    std::memset(out, kHxModuleAbsent, 17);
    if (slot < 0 || slot > 3 || !image.Inside(c.R[slot])) return;
    LineSegment d1{}, d2{};
    if (!SideDirectionsAtCorner(image, c, slot, &d1, &d2)) return;
    double m1 = 0, m2 = 0;
    // The size along d2 comes first in this call but second in the next; both are doubles, so a
    // swap would compile unnoticed.
    if (!ModuleSizesAtCorner(image, c.R[slot], slot, d1, d2, &m2, &m1)) return;
    ReadBandModules(image, slot, c.R[slot], d1, d2, m1, m2, out);
}

bool TryFunctionInfoPairs(const uint8_t bands[4][17], int count, int* version, int* level, int* mask)
{
    auto pair = [&](int a, int b) {
        uint8_t seq[kHanXinFunctionInfoModules];
        std::memcpy(seq, bands[a], 17);
        std::memcpy(seq + 17, bands[b], 17);
        return DecodeFunctionBands(seq, version, level, mask);
    };
    // Each count tries just the pairs that the newest band completes, so no pair is decoded twice
    // while LocateHanXinCandidate counts up. A single band decodes nothing.
    switch (count) {
    case 2:
        return pair(0, 1);
    case 3:
        return pair(2, 1);
    case 4:
        return pair(0, 3) || pair(2, 3);
    default:
        return false;
    }
}

bool LocateHanXinCandidate(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           const HanXinCandidate& candidate, int* version, int* level, int* mask)
{
    if (pixels == nullptr || !CheckCandidateCorners(width, height, candidate)) return false;
    // A stride below the width is replaced by the width, which treats the rows as packed.
    const HxImage image{pixels, width, height, stride < width ? width : stride};
    uint8_t bands[4][17];
    for (int k = 0; k < 4; ++k) {
        ReadFunctionBand(image, candidate, k, bands[k]);
        if (TryFunctionInfoPairs(bands, k + 1, version, level, mask)) return true;
    }
    return false;
}

int LocateHanXinByCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, HanXinLocation* out, int capacity)
{
    if (pixels == nullptr || out == nullptr || capacity <= 0 || width <= 0 || height <= 0) return 0;
    // The module size the corner patterns showed, when they were measured; sizes the corners'
    // spread gives for a version must lie near it.
    const double measured = std::max(candidate.moduleA, candidate.moduleB);
    if (measured > kHxSmallModuleLimit) return 0;
    int found = 0;
    for (int version = 1; version <= 84 && found < capacity; ++version) {
        const int n = 21 + 2 * version;
        HxPointF corners[4];
        if (!HanXinCornerCentres(candidate, n, corners)) continue;
        // The corner centres sit n - 11 modules apart along the sides R0-R1 and R1-R2.
        const double module = (std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y) +
                               std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y)) /
                              (2.0 * (n - 11));
        // With 24 pixels between the centres on both sides and a measured module of 2, version 1
        // (n = 23) gives 48 / 24 = 2.0, inside the range 1.2 to 3.2, while version 6 (n = 33)
        // gives 48 / 44 = 1.09 and is skipped. With nothing measured, only the 0.8 floor applies.
        if (module < 0.8 || (measured > 0 && (module < 0.6 * measured || module > 1.6 * measured))) continue;
        HxModulePlace places[4 * kHanXinBandModules];
        for (int band = 0; band < 4; ++band)
            for (int i = 0; i < kHanXinBandModules; ++i) {
                HxModulePlace& p = places[band * kHanXinBandModules + i];
                // Bands are numbered as in HanXinBandModule, where 2 is lower left and 3 lower
                // right; the slots of ReadFunctionBand have these two the other way round.
                HanXinBandModule(n, band, i, &p.row, &p.col);
            }
        uint8_t bands[4][kHanXinBandModules];
        if (!SampleThroughCorners(pixels, width, height, stride, candidate, n, places, 4 * kHanXinBandModules,
                                  &bands[0][0])) {
            continue;
        }
        // The pairs DecodeHanXinModules reads: the upper-left or lower-right band with the upper-right
        // or lower-left one.
        for (const auto& [first, second] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{3, 1}, std::pair{3, 2}}) {
            uint8_t seq[kHanXinFunctionInfoModules];
            std::memcpy(seq, bands[first], kHanXinBandModules);
            std::memcpy(seq + kHanXinBandModules, bands[second], kHanXinBandModules);
            HanXinLocation at;
            // Bands sampled for a wrong size may still decode, so the version they name must be
            // the one assumed. The break limits each version to one location.
            if (DecodeFunctionBands(seq, &at.version, &at.level, &at.mask) && at.version == version) {
                out[found++] = at;
                break;
            }
        }
    }
    return found;
}

}  // namespace pyxora
