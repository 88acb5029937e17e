// Candidate triples: which finders may belong to one symbol, which is the corner, the module sizes
// along the symbol's edges, the version estimate from the spacing, and the small-module path that
// enlarges a symbol with modules under two pixels for the driver to decode.
#include "qr/qr_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "decode/binarize.h"
#include "decode/lines.h"

namespace pyxora {
namespace {

LineSegment Seg(const QrFinder& a, const QrFinder& b)
{
    return {a.cx, a.cy, b.cx, b.cy};
}

double MeanSize(const QrFinder& f)
{
    return (f.sizeAcross + f.sizeAlong) / 2.0;
}

// The corner angle at b of a-b-c in degrees.
double CornerAngle(const QrFinder& a, const QrFinder& b, const QrFinder& c)
{
    const double ux = a.cx - b.cx, uy = a.cy - b.cy, vx = c.cx - b.cx, vy = c.cy - b.cy;
    const double nu = std::hypot(ux, uy), nv = std::hypot(vx, vy);
    // Coinciding points give 0, which the 50 degree floor in EvaluateTriple rejects.
    if (nu <= 0 || nv <= 0) return 0;
    double cs = (ux * vx + uy * vy) / (nu * nv);
    // Rounding can push the cosine slightly past 1, where acos returns NaN.
    cs = std::clamp(cs, -1.0, 1.0);
    return std::acos(cs) * 180.0 / M_PI;
}

bool WithinRatio(double a, double b, double ratio)
{
    // Sizes that could not be measured come back as 0 or -5 and must not pass as a ratio.
    if (a <= 0 || b <= 0) return false;
    return std::max(a, b) <= ratio * std::min(a, b);
}

// Sizes across (along edge A) and along (along edge B) for every valid finder of the candidate.
void MeasureCandidate(QrTriple* t, const std::vector<QrWindow>& windows)
{
    for (QrFinder& f : t->f) {
        // Finders without a window, such as a synthetic corner, keep the sizes they already have.
        if (!f.Valid() || f.window < 0) continue;
        f.sizeAcross = MeasureModuleSize(f, windows, t->edgeA);
        f.sizeAlong = MeasureModuleSize(f, windows, t->edgeB);
    }
}

int64_t Cross(const QrFinder& a, const QrFinder& b, const QrFinder& c)
{
    // Positive when the path a, b, c turns from +x towards +y: (0,0), (10,0), (10,10) gives 100.
    // The differences are widened to 64 bits because their products can exceed 32.
    return (static_cast<int64_t>(b.cx) - a.cx) * (static_cast<int64_t>(c.cy) - b.cy) -
           (static_cast<int64_t>(b.cy) - a.cy) * (static_cast<int64_t>(c.cx) - b.cx);
}

}  // namespace

int CheckFinderSpacing(int64_t squaredDistance, double size1, double size2)
{
    // Written as a negated test so that NaN is refused along with 0 and -5.
    if (!(size1 > 1.0) || !(size2 > 1.0)) return kQrModuleTooSmall;
    const double sum = size1 + size2;
    // The centres must lie at least six times the sum of the sizes apart, that is, twelve mean
    // modules. In the smallest symbol they are 14 apart, which leaves some slack. Sizes 3 and 3
    // need 36 pixels, a squared distance of 1296.
    if (sum * sum * 36.0 > static_cast<double>(squaredDistance)) return kQrFindersTooClose;
    return 0;
}

// Measures the finder's full width along a direction and divides by its 7 modules. Up to five
// parallel lines near the window's centre are averaged. Returns -5 for an unusable finder, window
// or direction, and 0 when no line found both outer edges; callers treat either as too small.
double MeasureModuleSize(const QrFinder& finder, const std::vector<QrWindow>& windows, const LineSegment& direction)
{
    if (!finder.Valid() || finder.window < 0 || static_cast<size_t>(finder.window) >= windows.size()) return -5.0;
    const QrWindow& w = windows[static_cast<size_t>(finder.window)];
    if (w.width <= 0 || w.height <= 0) return -5.0;
    const int32_t idx = direction.x2 - direction.x1, idy = direction.y2 - direction.y1;
    // The memo is keyed by the exact vector, so a reversed or scaled direction is measured afresh.
    // It is filled through a const reference, so threads must not measure the same window at once.
    for (const QrWindow::SizeMemo& m : w.sizes)
        if (m.dx == idx && m.dy == idy) return m.size;
    const double dx = idx, dy = idy;
    const double len = std::hypot(dx, dy);
    if (len <= 0) return -5.0;
    const double ux = dx / len, uy = dy / len;
    // 1 for a horizontal or vertical line and about 1.41 for a diagonal; for a direction of (3, 4)
    // it is 5 / 4 = 1.25.
    const double step = len / std::max(std::fabs(dx), std::fabs(dy));  // pixel pitch along the line
    const int32_t cx = w.width / 2, cy = w.height / 2;
    // Long enough for the line's end to fall outside the window in any direction.
    const int32_t reach = w.width + w.height;
    // A line from the centre leaves the window within max(width, height) steps; one sample past
    // the window is enough.
    const size_t room = static_cast<size_t>(std::max(w.width, w.height)) + 2;
    std::vector<ImagePoint> pts(room);
    std::vector<uint8_t> vals(room);
    double total = 0;
    int widths = 0;
    // Each line is shifted k pixels along the normal (-uy, ux), so one ragged edge pixel has less
    // effect on the mean.
    for (int k : {0, 1, -1, 2, -2}) {
        const int32_t sx = cx + RoundHalfAwayFromZero(-uy * k), sy = cy + RoundHalfAwayFromZero(ux * k);
        double dist[2] = {-1, -1};
        ImagePoint edge[2] = {{0, 0}, {0, 0}};
        for (int side = 0; side < 2; ++side) {
            const double sg = side == 0 ? 1.0 : -1.0;
            const int32_t ex = sx + RoundHalfAwayFromZero(sg * ux * reach),
                          ey = sy + RoundHalfAwayFromZero(sg * uy * reach);
            const int n = SampleAlongLineWithPoints(ImageView{w.pixels.data(), w.width, w.height, w.width}, {sx, sy},
                                                    {ex, ey}, LineSampling{0, static_cast<int32_t>(pts.size()), 255},
                                                    pts.data(), vals.data());
            int inside = 0;
            while (inside < n && pts[inside].x >= 0 && pts[inside].y >= 0 && pts[inside].x < w.width &&
                   pts[inside].y < w.height)
                ++inside;
            if (inside < n) ++inside;  // the first sample past the window reads light
            // In a joined finder the fill has spread from the centre to the outer ring, so the
            // last sample of 127 is the outer edge.
            if (finder.joined) {
                int last = -1;
                for (int i = 0; i < inside; ++i)
                    if (vals[i] == 127) last = i;
                if (last >= 0) {
                    edge[side] = pts[last];
                    dist[side] = std::sqrt(static_cast<double>(SquaredDistance(sx, sy, pts[last].x, pts[last].y)));
                }
            } else {
                // Otherwise the filled centre reads 127 and cannot match, so the first dark to
                // light step is the ring's outer edge. Samples 127, 127, 255, 0, 0, 255 give index
                // 4.
                for (int i = 0; i + 1 < inside; ++i)
                    if (vals[i] == 0 && vals[i + 1] == 255) {
                        edge[side] = pts[i];
                        // Here the distance serves just as a flag that the edge was found; the
                        // width comes from the two edge points.
                        dist[side] = 0;
                        break;
                    }
            }
        }
        // A line that found an edge on one side only says nothing about the width and is left out
        // of the mean.
        if (dist[0] < 0 || dist[1] < 0) continue;
        double width;
        if (finder.joined)
            width = dist[0] + dist[1];
        else
            width = std::sqrt(static_cast<double>(SquaredDistance(edge[0].x, edge[0].y, edge[1].x, edge[1].y)));
        // Edges at x = 10 and x = 30 on a horizontal line are 20 apart but cover 21 pixels, which
        // makes 3 per module.
        total += width + step;  // the extreme pixels are both part of the pattern
        ++widths;
    }
    const double size = widths == 0 ? 0.0 : total / widths / 7.0;
    // A result of 0 is remembered too, so a failed measurement is not repeated.
    w.sizes.push_back({idx, idy, size});
    return size;
}

// Turns three finders into three candidates or returns the code of the first bound they break. The
// inputs are copied, sorted so that b is the likely corner and the winding is positive, and
// tested. Nothing is added to out until the tests have passed.
int EvaluateTriple(const QrFinder& a0, const QrFinder& b0, const QrFinder& c0, const std::vector<QrWindow>& windows,
                   std::vector<QrTriple>* out, double sizeRatio)
{
    QrFinder a = a0, b = b0, c = c0;
    const int64_t ab = SquaredDistance(a.cx, a.cy, b.cx, b.cy);
    const int64_t bc = SquaredDistance(b.cx, b.cy, c.cx, c.cy);
    const int64_t ac = SquaredDistance(a.cx, a.cy, c.cx, c.cy);
    // The longest side of the triangle faces the corner, so the finder not on it is moved to b.
    // When ac is the longest, or on a tie, b stays.
    if (ab > bc && ab > ac)
        std::swap(b, c);
    else if (bc > ab && bc > ac)
        std::swap(a, b);
    const int64_t cross = Cross(a, b, c);
    if (cross == 0) return kQrCollinear;
    // Exchanging the ends reverses the sign of the cross product and leaves the corner in place.
    if (cross < 0) std::swap(a, c);
    if (!WithinRatio(std::sqrt(static_cast<double>(SquaredDistance(a.cx, a.cy, b.cx, b.cy))),
                     std::sqrt(static_cast<double>(SquaredDistance(b.cx, b.cy, c.cx, c.cy))), 2.0))
        return kQrFindersTooClose;
    const double angle = CornerAngle(a, b, c);
    if (angle < 50.0 || angle > 130.0) return kQrCollinear;
    // Spacing along each side, with the sizes measured along it.
    const QrFinder* sides[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    // Each finder lies on two of the three sides and receives half of its size from either one.
    double mean[3] = {0, 0, 0};
    for (auto& s : sides) {
        const LineSegment d = Seg(*s[0], *s[1]);
        const double s1 = MeasureModuleSize(*s[0], windows, d);
        const double s2 = MeasureModuleSize(*s[1], windows, d);
        const int rc = CheckFinderSpacing(SquaredDistance(d.x1, d.y1, d.x2, d.y2), s1, s2);
        if (rc != 0) return rc;
        mean[s[0] == &a ? 0 : s[0] == &b ? 1 : 2] += s1 / 2;
        mean[s[1] == &a ? 0 : s[1] == &b ? 1 : 2] += s2 / 2;
    }
    // Bounds that keep the candidate count small: module sizes within sizeRatio, legs within 1:2,
    // corner angle 50-130 degrees (the last two need no measuring and come first).
    const double lo = std::min({mean[0], mean[1], mean[2]}), hi = std::max({mean[0], mean[1], mean[2]});
    if (!WithinRatio(lo, hi, sizeRatio)) return kQrModuleTooSmall;
    // Cyclic rotation keeps the winding while each finder takes a turn as the corner f[1]. The
    // likeliest corner comes first.
    const QrFinder* rot[3][3] = {{&a, &b, &c}, {&b, &c, &a}, {&c, &a, &b}};
    int added = 0;
    for (auto& r : rot) {
        QrTriple t;
        t.f[0] = *r[0];
        t.f[1] = *r[1];
        t.f[2] = *r[2];
        // Edge A leaves the corner for f[2] and edge B arrives at the corner from f[0]. The
        // measuring and version code rely on this layout.
        t.edgeA = Seg(t.f[1], t.f[2]);
        t.edgeB = Seg(t.f[0], t.f[1]);
        MeasureCandidate(&t, windows);
        out->push_back(t);
        ++added;
    }
    return added;
}

// Builds candidates for a symbol of which two finders were found. The pair may form a side, with
// the third finder left empty, or the diagonal, with the corner made up. Returns the number added,
// or a code with out unchanged.
int EvaluatePair(const QrFinder& a, const QrFinder& b, const std::vector<QrWindow>& windows, std::vector<QrTriple>* out)
{
    if (!a.Valid() || !b.Valid()) return -5;
    const LineSegment abSeg = Seg(a, b);
    const int64_t ab = SquaredDistance(a.cx, a.cy, b.cx, b.cy);
    const double sa = MeasureModuleSize(a, windows, abSeg), sb = MeasureModuleSize(b, windows, abSeg);
    const int rc = CheckFinderSpacing(ab, sa, sb);
    if (rc != 0) return rc;
    if (!WithinRatio(sa, sb, 2.0)) return kQrModuleTooSmall;
    const int32_t dx = b.cx - a.cx, dy = b.cy - a.cy;
    // (10, 0) turns into (0, 10), a vector of the same length, since both legs of a QR symbol are
    // equal.
    const int32_t px = -dy, py = dx;  // quarter turn of A -> B
    const QrFinder empty;
    // (ax, ay) leads from f2 to where f3 is or should be, and (bx, by) leads from f1 to f2, so
    // both edges exist even when an end finder is missing.
    auto make = [&](const QrFinder& f1, const QrFinder& f2, const QrFinder& f3, int32_t ax, int32_t ay, int32_t bx,
                    int32_t by) {
        QrTriple t;
        t.f[0] = f1;
        t.f[1] = f2;
        t.f[2] = f3;
        t.edgeA = {f2.cx, f2.cy, f2.cx + ax, f2.cy + ay};
        t.edgeB = {f2.cx - bx, f2.cy - by, f2.cx, f2.cy};
        MeasureCandidate(&t, windows);
        out->push_back(t);
    };
    // Side candidates: A and B neighbours along one side, the third finder missing.
    make(a, b, empty, px, py, dx, dy);
    // The signs in these calls keep the turn from edge B to edge A positive, the winding that
    // EvaluateTriple also produces.
    make(b, a, empty, -px, -py, -dx, -dy);
    make(empty, a, b, dx, dy, -px, -py);
    make(empty, b, a, -dx, -dy, px, py);
    // Diagonal candidates: a synthetic corner on either side of the diagonal A-B.
    const double mx = (a.cx + b.cx) / 2.0, my = (a.cy + b.cy) / 2.0;
    QrFinder corner[2];
    for (int side = 0; side < 2; ++side) {
        // The corner sits half a diagonal away from the midpoint, at right angles to it. A = (0,
        // 0) and B = (10, 10) give (0, 10) and (10, 0).
        const double sg = side == 0 ? 0.5 : -0.5;
        QrFinder& c = corner[side];
        const double x = mx + sg * px, y = my + sg * py;
        c.cx = RoundAddHalf(x);
        c.cy = RoundAddHalf(y);
        // Same centre in 1/256 pixel units, rounded from the exact value rather than from cx.
        c.cx256 = RoundAddHalf(x * 256);
        c.cy256 = RoundAddHalf(y * 256);
        // This exact weight marks a synthetic corner; EnlargeSmallModules compares against it, so
        // the two must change together.
        c.weight = 0.5;
        c.left = c.right = c.cx;
        c.top = c.bottom = c.cy;
    }
    // "corner" makes (B, corner, A) positively wound.
    if (Cross(b, corner[0], a) < 0) std::swap(corner[0], corner[1]);
    // The second corner lies across the diagonal, so the end finders trade places to keep the
    // winding positive.
    for (int k = 0; k < 2; ++k) {
        QrTriple t;
        const QrFinder& c = corner[k];
        if (k == 0) {
            t.f[0] = b;
            t.f[1] = c;
            t.f[2] = a;
        } else {
            t.f[0] = a;
            t.f[1] = c;
            t.f[2] = b;
        }
        t.edgeA = Seg(t.f[1], t.f[2]);
        t.edgeB = Seg(t.f[0], t.f[1]);
        MeasureCandidate(&t, windows);
        // Nothing is printed at a made-up corner by assumption of a finder hit, so it takes the
        // mean of its neighbours' sizes. This has to follow MeasureCandidate, which fills those
        // in.
        t.f[1].sizeAcross = (t.f[0].sizeAcross + t.f[2].sizeAcross) / 2;
        t.f[1].sizeAlong = (t.f[0].sizeAlong + t.f[2].sizeAlong) / 2;
        out->push_back(t);
    }
    // Four side candidates and two diagonal ones.
    return 6;
}

namespace {

// The version each edge's spacing gives (41 for an unknown size, 0 for a missing finder).
void EdgeVersions(const QrTriple& t, int* along, int* across)
{
    auto edge = [](const QrFinder& p, const QrFinder& q, double m) {
        // 41 lies above the highest version, so the minimum in EstimateQrVersion falls to the
        // other edge.
        if (m <= 0) return 41;
        const double d = std::sqrt(static_cast<double>(SquaredDistance(p.cx, p.cy, q.cx, q.cy)));
        // Finder centres are 4 * version + 10 modules apart; the 0.5 rounds to the nearest
        // version. 100 pixels at 2 per module are 50 modules, and (50 - 10) / 4 + 0.5 = 10.5
        // truncates to 10.
        return TruncateToInt((d / m - 10.0) * 0.25 + 0.5);
    };
    *along = t.f[0].Valid() ? edge(t.f[0], t.f[1], (t.f[0].sizeAlong + t.f[1].sizeAlong) / 2) : 0;
    *across = t.f[2].Valid() ? edge(t.f[1], t.f[2], (t.f[1].sizeAcross + t.f[2].sizeAcross) / 2) : 0;
}

}  // namespace

int EstimateQrVersion(const QrTriple& t)
{
    int e1 = 0, e2 = 0;
    EdgeVersions(t, &e1, &e2);
    // A missing end finder contributes 0, so such a candidate gets no positive estimate. With both
    // sizes unknown the result is 41.
    return std::min(e1, e2);
}

bool EdgesAgreeOnVersion(const QrTriple& t)
{
    int e1 = 0, e2 = 0;
    EdgeVersions(t, &e1, &e2);
    // Drops candidates with a missing finder and allows neighbouring versions, as rounding can
    // split them.
    if (e1 <= 0 || e2 <= 0 || std::abs(e1 - e2) > 1) return false;
    // The three finders of one symbol have one module size.
    double least = t.f[0].sizeAcross, most = least;
    for (const QrFinder& f : t.f)
        for (double m : {f.sizeAcross, f.sizeAlong}) {
            least = std::min(least, m);
            most = std::max(most, m);
        }
    // Two edges of unknown size agree at 41 above, but their sizes are not positive and fail here.
    // With a least size of 3, a largest of 3.8 passes and 4 does not.
    return least > 0 && most <= 1.3 * least;
}

// Counts finders of similar size well within the triple's parallelogram. A real symbol has none
// there, so a hit suggests that the three belong to different symbols.
int FindersInside(const QrTriple& t, const std::vector<QrFinder>& finders)
{
    if (!t.f[0].Valid() || !t.f[1].Valid() || !t.f[2].Valid()) return 0;
    const QrFinder& corner = t.f[1];
    // The symbol's plane in the two edges from the corner finder: a point at (s, u) lies at
    // corner + s (f3 - corner) + u (f1 - corner), the three finders at (0, 0), (1, 0) and (0, 1).
    const double ax = t.f[2].cx - corner.cx, ay = t.f[2].cy - corner.cy;
    const double bx = t.f[0].cx - corner.cx, by = t.f[0].cy - corner.cy;
    const double det = ax * by - ay * bx;
    // det is the parallelogram's area in pixels; near zero the edges are parallel and the division
    // below would be meaningless.
    if (std::abs(det) < 1.0) return 0;
    // Sizes from the finders' boxes, which every confirmed finder has.
    auto boxSize = [](const QrFinder& f) { return static_cast<double>(f.right - f.left + f.bottom - f.top); };
    const double size = (boxSize(t.f[0]) + boxSize(t.f[1]) + boxSize(t.f[2])) / 3;
    int count = 0;
    for (const QrFinder& g : finders) {
        if (!g.Valid()) continue;
        const double gSize = boxSize(g);
        // The box size is width plus height, so it is compared by ratio and not taken as a length.
        if (gSize < size / 1.5 || gSize > size * 1.5) continue;
        const double px = g.cx - corner.cx, py = g.cy - corner.cy;
        // Cramer's rule for the two edge coordinates. With edges (100, 0) and (0, 100), a finder
        // 50 right and 50 down gives s = u = 0.5 and counts. The triple's own finders lie at 0 or
        // 1 and stay outside the limits.
        const double s = (px * by - py * bx) / det, u = (ax * py - ay * px) / det;
        if (s > 0.2 && s < 0.8 && u > 0.2 && u < 0.8) ++count;
    }
    return count;
}

// right and bottom are exclusive for the output, yet column right and row bottom are read as
// neighbours, so both must exist in the image. out needs 2 * (bottom - top) rows of at least 2 *
// (right - left) bytes.
int UpscaleTwice(const uint8_t* grey, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stride,
                 uint8_t* out, int32_t outStride)
{
    if (!grey || !out || left < 0 || top < 0 || right < left || bottom < top) return -5;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        const uint8_t* next = row + stride;
        uint8_t* o0 = out + static_cast<size_t>(2 * (y - top)) * outStride;
        uint8_t* o1 = o0 + outStride;
        for (int32_t x = left; x < right; ++x) {
            const int p00 = row[x], p01 = row[x + 1], p10 = next[x];
            const size_t ox = static_cast<size_t>(2 * (x - left));
            o0[ox] = static_cast<uint8_t>(p00);
            o0[ox + 1] = static_cast<uint8_t>((p00 + p01) >> 1);
            o1[ox] = static_cast<uint8_t>((p00 + p10) >> 1);
            // The diagonal neighbour is not used. Pixel 100 with 200 to its right and 60 below
            // gives 100, 150, 80 and 115.
            o1[ox + 1] = static_cast<uint8_t>((2 * p00 + p01 + p10) >> 2);
        }
    }
    return 0;
}

namespace {

// Re-fills a finder's centre in the enlarged binary image. False when no dark centre is found.
bool RelocateFinder(QrFinder* f, const uint8_t* binary, int32_t width, int32_t height, int32_t stride,
                    std::vector<QrWindow>* windows)
{
    // The finder's box plus about three modules of margin on either side, in pixels of the
    // enlarged image.
    const int32_t ww = (f->right - f->left + 1) + TruncateToInt(6 * f->sizeAcross);
    const int32_t wh = (f->bottom - f->top + 1) + TruncateToInt(6 * f->sizeAlong);
    if (ww <= 2 || wh <= 2 || ww > 4 * width + 8 || wh > 4 * height + 8) return false;
    QrWindow w;
    w.width = ww;
    w.height = wh;
    w.left = f->cx - ww / 2;
    w.top = f->cy - wh / 2;
    w.pixels.assign(static_cast<size_t>(ww) * wh, 255);
    if (CopyImageWindow(w.pixels.data(), ww, wh, f->cx, f->cy, binary, width, height, stride, 255) != 0) return false;
    // Seed at the nearest dark pixel within one module of the centre.
    const int32_t reach = std::max(1, RoundAddHalf(std::max(f->sizeAcross, f->sizeAlong)));
    int32_t seedX = -1, seedY = -1;
    // Searches growing diamonds around the window's centre, so the first dark pixel has the
    // smallest |dx| + |dy|.
    for (int32_t r = 0; r <= reach && seedX < 0; ++r)
        for (int32_t dy = -r; dy <= r && seedX < 0; ++dy) {
            const int32_t rest = r - std::abs(dy);
            for (int32_t dx : {-rest, rest}) {
                const int32_t x = ww / 2 + dx, y = wh / 2 + dy;
                if (x >= 0 && y >= 0 && x < ww && y < wh && w.pixels[static_cast<size_t>(y) * ww + x] == 0) {
                    seedX = x;
                    seedY = y;
                    break;
                }
                // At the diamond's tips both offsets are 0, and one look is enough.
                if (rest == 0) break;
            }
        }
    if (seedX < 0) return false;
    GrowArray points;
    if (!GrowArrayInit(&points, sizeof(ImagePoint))) return false;
    int32_t box[4] = {0, 0, 0, 0};
    const int rc = FloodFillRegion(w.pixels.data(), ww, wh, ww, seedX, seedY, 127, 255, &points, box);
    if (rc <= 0) {
        GrowArrayFree(&points);
        return false;
    }
    int64_t sx = 0, sy = 0;
    const ImagePoint* p = GrowArrayItems<ImagePoint>(points);
    const int64_t n = static_cast<int64_t>(points.count);
    for (int64_t i = 0; i < n; ++i) {
        sx += p[i].x;
        sy += p[i].y;
    }
    GrowArrayFree(&points);
    // Mean position in 1/256 pixel, rounded to nearest. Two pixels at x = 3 and 4 give (2 + 512 *
    // 7) / 4 = 896, which is 3.5 * 256.
    const int64_t fx = (n + 512 * sx) / (2 * n), fy = (n + 512 * sy) / (2 * n);
    // The finder is first written here, so a false return leaves it as it was.
    f->cx256 = static_cast<int32_t>(static_cast<int64_t>(w.left) * 256 + fx);
    f->cy256 = static_cast<int32_t>(static_cast<int64_t>(w.top) * 256 + fy);
    f->cx = static_cast<int32_t>(w.left + (fx + 128) / 256);
    f->cy = static_cast<int32_t>(w.top + (fy + 128) / 256);
    // box holds inclusive window coordinates, lowest x and y first, and is moved back to image
    // coordinates.
    f->left = w.left + box[0];
    f->top = w.top + box[1];
    f->right = w.left + box[2];
    f->bottom = w.top + box[3];
    f->fill = static_cast<int32_t>(n);
    // The centre is 3 modules wide; a fill that reached the outer ring spans about 7.
    f->joined = (box[2] - box[0] + 1) >= 5 * f->sizeAcross ? 1 : 0;
    // The index is taken before the push, when the size equals the position the new window will
    // get.
    f->window = static_cast<int32_t>(windows->size());
    windows->push_back(std::move(w));
    return true;
}

}  // namespace

// Cuts the candidate's area out of the grey image, doubles it, binarizes it again and carries the
// triple over to the new pixels. out then holds a complete input for a second fit; on failure its
// contents may be partly filled.
int EnlargeSmallModules(const QrFitBase& base, const QrTriple& cand, QrEnlargedCandidate* out)
{
    double c = 0;
    for (const QrFinder& f : cand.f) c = std::max(c, MeanSize(f));
    const QrFinder &f1 = cand.f[0], &f2 = cand.f[1], &f3 = cand.f[2];
    ImagePoint p1{}, p2{};
    // Both outer points are asked for at the leg's length plus five modules from the corner, so
    // that the crop reaches past the finders' outer edges.
    StepAlongDirection(f2.cx, f2.cy, f1.cx, f1.cy, Distance(f1.cx, f1.cy, f2.cx, f2.cy) + 5 * c, f3.cx, f3.cy, &p1);
    StepAlongDirection(f2.cx, f2.cy, f3.cx, f3.cy, Distance(f2.cx, f2.cy, f3.cx, f3.cy) + 5 * c, f1.cx, f1.cy, &p2);
    int64_t left = std::min({f1.cx, f2.cx, f3.cx, p1.x, p2.x}), right = std::max({f1.cx, f2.cx, f3.cx, p1.x, p2.x});
    int64_t top = std::min({f1.cy, f2.cy, f3.cy, p1.y, p2.y}), bottom = std::max({f1.cy, f2.cy, f3.cy, p1.y, p2.y});
    // With a module size of 1.5 the crop grows by 13 pixels on each side.
    const int32_t widen = TruncateToInt(8 * c + 1);
    left = std::max<int64_t>(0, left - widen);
    top = std::max<int64_t>(0, top - widen);
    // Stopping at width - 1 and height - 1 keeps the neighbour reads of UpscaleTwice inside the
    // image.
    right = std::min<int64_t>(base.width - 1, right + widen);
    bottom = std::min<int64_t>(base.height - 1, bottom + widen);
    const int64_t ew = 2 * (right - left), eh = 2 * (bottom - top);
    if (ew <= 1 || eh <= 1) return kQrTrialFailed;
    // Rounds the row length up to a multiple of 4: 42 becomes 44. The padding stays 255.
    const int32_t es = static_cast<int32_t>((ew + 3) / 4 * 4);
    std::vector<uint8_t>& grey = out->grey;
    grey.assign(static_cast<size_t>(es) * static_cast<size_t>(eh), 255);
    UpscaleTwice(base.grey, static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                 static_cast<int32_t>(bottom), base.stride, grey.data(), es);
    const int32_t w = static_cast<int32_t>(ew), h = static_cast<int32_t>(eh);
    std::vector<uint8_t>& binary = out->binary;
    binary.assign(grey.size(), 0);
    const int brc = BinarizeWithBlockThresholds(grey.data(), w, h, es, w / 16, h / 16, binary.data(), 0, 255);
    if (brc != 0) return brc;
    std::vector<QrWindow>& windows = out->windows;
    windows.clear();
    QrTriple& t = out->triple;
    t = cand;
    for (QrFinder& f : t.f) {
        if (!f.Valid()) continue;
        // Crop offset first, then the doubling: x = 50 with left = 20 becomes 60.
        f.cx = static_cast<int32_t>((f.cx - left) * 2);
        f.cy = static_cast<int32_t>((f.cy - top) * 2);
        f.cx256 = static_cast<int32_t>((static_cast<int64_t>(f.cx256) - left * 256) * 2);
        f.cy256 = static_cast<int32_t>((static_cast<int64_t>(f.cy256) - top * 256) * 2);
        f.left = static_cast<int32_t>((f.left - left) * 2);
        f.right = static_cast<int32_t>((f.right - left) * 2);
        f.top = static_cast<int32_t>((f.top - top) * 2);
        f.bottom = static_cast<int32_t>((f.bottom - top) * 2);
        // A module now spans twice the pixels. RelocateFinder sizes its window and search from
        // these values, so they are doubled before the call.
        f.sizeAcross *= 2;
        f.sizeAlong *= 2;
        // The old index refers to the windows of the original image and must not be used with the
        // new list.
        f.window = -1;
        if (f.weight == 0.5) continue;  // a synthetic corner keeps its scaled position
        if (!RelocateFinder(&f, binary.data(), w, h, es, &windows)) return kQrTrialFailed;
    }
    // Sizes and edges as the first rotation of a triple.
    t.edgeA = Seg(t.f[1], t.f[2]);
    t.edgeB = Seg(t.f[0], t.f[1]);
    MeasureCandidate(&t, windows);
    // base points into out's own buffers and window list, so out must stay alive and in place
    // while base is used.
    QrFitBase& big = out->base;
    big = QrFitBase{};
    big.grey = grey.data();
    big.binary = binary.data();
    big.width = w;
    big.height = h;
    big.stride = es;
    big.windows = &windows;
    big.deadline = base.deadline;
    big.alignmentReach = base.alignmentReach;
    return 0;
}

// Gives the same three finders read as a mirrored symbol: the ends trade places around the corner,
// which reverses the winding. Applying it twice restores the original.
QrTriple MirrorCandidate(const QrTriple& t)
{
    QrTriple m = t;
    m.f[0] = t.f[2];
    m.f[2] = t.f[0];
    // Each edge is reversed as it changes role, so edge A still starts at the corner and edge B
    // still ends there.
    m.edgeA = {t.edgeB.x2, t.edgeB.y2, t.edgeB.x1, t.edgeB.y1};
    m.edgeB = {t.edgeA.x2, t.edgeA.y2, t.edgeA.x1, t.edgeA.y1};
    // Across is measured along edge A and along follows edge B, so the sizes trade places with the
    // edges and need no new measurement.
    for (QrFinder& f : m.f) std::swap(f.sizeAcross, f.sizeAlong);
    return m;
}

}  // namespace pyxora
