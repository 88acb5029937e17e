#include "hanxin/hx_sample.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "hanxin/hx_function_info.h"

namespace pyxora {
namespace {

bool Known(ImagePoint p)
{
    return !(p.x == -1 && p.y == -1);
}

// Lattice points (column, row in half modules) of the four corner centres.
void CornerLattice(int n, HxPointF out[4])
{
    out[0] = {11.0, 11.0};
    out[1] = {2.0 * n - 11, 11.0};
    out[2] = {2.0 * n - 11, 2.0 * n - 11};
    out[3] = {3.0, 2.0 * n - 3};
}

// Projective map from lattice (u, v) to image (x, y) through four point pairs.
struct Projective {
    double h[8] = {};
    double shiftX = 0, shiftY = 0;  // added to every mapped point

    bool Solve(const HxPointF lattice[4], const HxPointF image[4])
    {
        double a[64] = {};
        double b[8] = {};
        for (int i = 0; i < 4; ++i) {
            const double u = lattice[i].x, v = lattice[i].y, x = image[i].x, y = image[i].y;
            double* r1 = &a[(2 * i) * 8];
            double* r2 = &a[(2 * i + 1) * 8];
            r1[0] = u, r1[1] = v, r1[2] = 1, r1[6] = -u * x, r1[7] = -v * x;
            r2[3] = u, r2[4] = v, r2[5] = 1, r2[6] = -u * y, r2[7] = -v * y;
            b[2 * i] = x;
            b[2 * i + 1] = y;
        }
        if (SolveLinearSystem(a, b, 8) != 0) return false;
        shiftX = shiftY = 0;
        for (int i = 0; i < 8; ++i) {
            if (!std::isfinite(b[i])) return false;
            h[i] = b[i];
        }
        return true;
    }

    HxPointF Map(double u, double v) const
    {
        const double w = h[6] * u + h[7] * v + 1.0;
        if (w == 0.0) return {1e18, 1e18};
        return {(h[0] * u + h[1] * v + h[2]) / w + shiftX, (h[3] * u + h[4] * v + h[5]) / w + shiftY};
    }
};

ImagePoint Round(HxPointF p)
{
    return ImagePoint{RoundAddHalf(p.x), RoundAddHalf(p.y)};
}

// The centre of a corner pattern's square near `guess`: the dark region (8-connected, inside a
// window of a few modules) whose bounding box measures 2 to 4.5 modules a side, which fills more
// than half of that box and whose centroid lies within `reach` modules of the guess. Keeps the
// guess when no region fits.
HxPointF RefineSquareCentre(const HxImage& image, HxPointF guess, double module, double reach)
{
    if (!(module > 0.5) || !(std::fabs(guess.x) < 1e9) || !(std::fabs(guess.y) < 1e9) || !(module < 1e6)) return guess;
    const double half = (reach + 2.5) * module;
    const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(guess.x - half)));
    const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(guess.y - half)));
    const int64_t x1 = std::min<int64_t>(image.width - 1, int64_t(std::ceil(guess.x + half)));
    const int64_t y1 = std::min<int64_t>(image.height - 1, int64_t(std::ceil(guess.y + half)));
    if (x0 > x1 || y0 > y1) return guess;
    const int32_t ww = int32_t(x1 - x0 + 1), wh = int32_t(y1 - y0 + 1);
    std::vector<uint8_t> seen(size_t(ww) * size_t(wh), 0);
    std::vector<ImagePoint> stack;
    HxPointF best = guess;
    // Regions are scored by their distance from the guess and how far their box is from 3 x 3
    // modules, both in modules.
    double bestScore = reach + 1.0;
    const double searchRadius = reach * module;
    for (int32_t sy = 0; sy < wh; ++sy) {
        for (int32_t sx = 0; sx < ww; ++sx) {
            const int32_t ix = int32_t(x0) + sx, iy = int32_t(y0) + sy;
            if (seen[size_t(sy) * size_t(ww) + size_t(sx)] || !image.Dark(ix, iy)) continue;
            if (std::hypot(ix - guess.x, iy - guess.y) > searchRadius) continue;
            double sumX = 0, sumY = 0;
            int64_t count = 0;
            int32_t bx0 = sx, by0 = sy, bx1 = sx, by1 = sy;
            bool touchesWindow = false;
            stack.assign(1, ImagePoint{sx, sy});
            seen[size_t(sy) * size_t(ww) + size_t(sx)] = 1;
            while (!stack.empty()) {
                const ImagePoint p = stack.back();
                stack.pop_back();
                sumX += p.x;
                sumY += p.y;
                ++count;
                bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int32_t qx = p.x + dx, qy = p.y + dy;
                        if (qx < 0 || qy < 0 || qx >= ww || qy >= wh) {
                            touchesWindow = true;
                            continue;
                        }
                        uint8_t& s = seen[size_t(qy) * size_t(ww) + size_t(qx)];
                        if (s || !image.Dark(int32_t(x0) + qx, int32_t(y0) + qy)) continue;
                        s = 1;
                        stack.push_back(ImagePoint{qx, qy});
                    }
            }
            const double bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
            if (touchesWindow || bw < 2.0 * module || bh < 2.0 * module || bw > 4.5 * module || bh > 4.5 * module ||
                2.0 * double(count) <= bw * bh) {
                continue;
            }
            const HxPointF c{sumX / double(count) + double(x0), sumY / double(count) + double(y0)};
            const double d = std::hypot(c.x - guess.x, c.y - guess.y) / module;
            const double score = d + (std::fabs(bw - 3.0 * module) + std::fabs(bh - 3.0 * module)) / module;
            if (d <= reach && score < bestScore) {
                bestScore = score;
                best = c;
            }
        }
    }
    return best;
}

// The centre of a dark line one module wide crossed by the lattice segment from `from` to `to`
// (mapped through `map`), in image coordinates: of the dark runs of 0.5 to 1.6 modules that are
// followed by at least half a module of light, the one nearest the middle of the segment. Taking the
// middle of the run keeps the result free of the binarisation's bias toward thin or thick lines.
bool DarkLineCentre(const HxImage& image, const Projective& map, HxPointF from, HxPointF to, HxPointF* centre)
{
    const double lengthModules = std::hypot(to.x - from.x, to.y - from.y) / 2.0;
    if (!(lengthModules > 0)) return false;
    const int steps = std::max(8, int(std::lround(lengthModules * 16)));
    const double perModule = double(steps) / lengthModules;
    const int minRun = int(perModule * 0.5), maxRun = int(perModule * 1.6), needLight = int(perModule * 0.5);
    std::vector<uint8_t> dark(size_t(steps) + 1);
    std::vector<HxPointF> at(size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        const double t = double(k) / steps;
        at[size_t(k)] = map.Map(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        const ImagePoint p = Round(at[size_t(k)]);
        dark[size_t(k)] = image.Dark(p.x, p.y) ? 1 : 0;
    }
    double bestMiddle = -1;
    for (int k = 1; k <= steps; ++k) {
        if (!dark[size_t(k)] || dark[size_t(k - 1)]) continue;  // a run starts at k (not at the segment's start)
        int end = k;
        while (end <= steps && dark[size_t(end)]) ++end;
        const int length = end - k;
        if (length < minRun || length > maxRun || end + needLight > steps + 1) continue;
        bool light = true;
        for (int q = end; q < end + needLight && light; ++q) light = !dark[size_t(q)];
        if (!light) continue;
        const double middle = (k + end - 1) / 2.0;
        if (bestMiddle < 0 || std::fabs(2 * middle - steps) < std::fabs(2 * bestMiddle - steps)) bestMiddle = middle;
    }
    if (bestMiddle < 0) return false;
    const double t = bestMiddle / steps;
    *centre = map.Map(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    return true;
}

// Total least-squares line through points: centre and unit direction. False with fewer than three
// points or a spread (RMS distance from the line) above `maxSpread`.
bool FitEdge(const std::vector<HxPointF>& pts, double maxSpread, HxPointF* centre, HxPointF* direction)
{
    if (pts.size() < 3) return false;
    double mx = 0, my = 0;
    for (const HxPointF& p : pts) mx += p.x, my += p.y;
    mx /= double(pts.size());
    my /= double(pts.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const HxPointF& p : pts) {
        sxx += (p.x - mx) * (p.x - mx);
        syy += (p.y - my) * (p.y - my);
        sxy += (p.x - mx) * (p.y - my);
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const double dx = std::cos(angle), dy = std::sin(angle);
    double spread = 0;
    for (const HxPointF& p : pts) {
        const double d = -(p.x - mx) * dy + (p.y - my) * dx;
        spread += d * d;
    }
    if (std::sqrt(spread / double(pts.size())) > maxSpread) return false;
    *centre = {mx, my};
    *direction = {dx, dy};
    return true;
}

bool Intersect(HxPointF c1, HxPointF d1, HxPointF c2, HxPointF d2, HxPointF* out)
{
    const double det = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(det) < 0.3) return false;  // the edges must cross at a clear angle
    const double t = ((c2.x - c1.x) * d2.y - (c2.y - c1.y) * d2.x) / det;
    *out = {c1.x + t * d1.x, c1.y + t * d1.y};
    return std::isfinite(out->x) && std::isfinite(out->y);
}

// Refines the alignment crossing whose corner module is centred at lattice (u, v) (column, row in
// half modules): the centre lines of the dark grid row (light below it) and the dark grid column
// (light left of it) through that module. Each line is measured where it runs (on either side of
// the crossing) and fitted; the crossing is their intersection, kept only when both fits are tight
// and it lies near the prediction.
bool RefineCrossing(const HxImage& image, const Projective& map, double u, double v, bool rowRunsRight,
                    bool columnRunsDown, int reach, double module, HxPointF* out)
{
    // Each line runs on one side of the crossing only; the other side holds data, whose modules sit
    // on the same grid and could pass for a line, so only the line's own side is measured.
    std::vector<HxPointF> horizontal, vertical;
    HxPointF e;
    for (int s = 2; s <= reach; ++s) {
        const double alongRow = 2.0 * (rowRunsRight ? s : -s), alongColumn = 2.0 * (columnRunsDown ? s : -s);
        if (DarkLineCentre(image, map, {u + alongRow, v - 3.5}, {u + alongRow, v + 3.5}, &e)) horizontal.push_back(e);
        if (DarkLineCentre(image, map, {u + 3.5, v + alongColumn}, {u - 3.5, v + alongColumn}, &e))
            vertical.push_back(e);
    }
    const double spread = std::max(0.2 * module, 0.6);
    HxPointF hc, hd, vc, vd, x;
    if (!FitEdge(horizontal, spread, &hc, &hd) || !FitEdge(vertical, spread, &vc, &vd)) return false;
    if (!Intersect(hc, hd, vc, vd, &x)) return false;
    const HxPointF predicted = map.Map(u, v);
    if (std::hypot(x.x - predicted.x, x.y - predicted.y) > 0.5 * module) return false;
    *out = x;
    return true;
}

}  // namespace

bool HanXinCornerCentres(const HanXinCandidate& c, int size, HxPointF out[4])
{
    HxPointF lattice[4];
    CornerLattice(size, lattice);
    int known[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        if (Known(c.R[k])) known[count++] = k;
        out[k] = {double(c.R[k].x), double(c.R[k].y)};
    }
    if (count == 4) return true;
    if (count == 3) {
        // Affine map through the three known corners.
        double a[9], bx[3], by[3];
        for (int i = 0; i < 3; ++i) {
            const HxPointF l = lattice[known[i]];
            a[3 * i] = l.x, a[3 * i + 1] = l.y, a[3 * i + 2] = 1.0;
            bx[i] = out[known[i]].x;
            by[i] = out[known[i]].y;
        }
        double a2[9];
        std::copy(a, a + 9, a2);
        if (SolveLinearSystem(a, bx, 3) != 0 || SolveLinearSystem(a2, by, 3) != 0) return false;
        for (int k = 0; k < 4; ++k) {
            if (Known(c.R[k])) continue;
            const HxPointF l = lattice[k];
            out[k] = {bx[0] * l.x + bx[1] * l.y + bx[2], by[0] * l.x + by[1] * l.y + by[2]};
        }
        return true;
    }
    if (count == 2) {
        // Similarity through the two known corners (modules are square; both systems have y down).
        using C = std::complex<double>;
        const C l0(lattice[known[0]].x, lattice[known[0]].y), l1(lattice[known[1]].x, lattice[known[1]].y);
        const C i0(out[known[0]].x, out[known[0]].y), i1(out[known[1]].x, out[known[1]].y);
        if (std::abs(l1 - l0) == 0.0 || std::abs(i1 - i0) == 0.0) return false;
        const C s = (i1 - i0) / (l1 - l0);
        for (int k = 0; k < 4; ++k) {
            if (Known(c.R[k])) continue;
            const C p = i0 + s * (C(lattice[k].x, lattice[k].y) - l0);
            out[k] = {p.real(), p.imag()};
        }
        return true;
    }
    return false;
}

namespace {

// The centre of a small square (modules of 1 to 2.5 pixels) at `at`: the centroid of the dark
// 4-connected region there (8-connected regions of turned squares run into the pattern's arms).
// Keeps `at` when it is light or the region is larger than a square of that module size.
HxPointF SmallSquareCentre(const HxImage& image, HxPointF at, double module)
{
    const ImagePoint seed = Round(at);
    if (!image.Dark(seed.x, seed.y)) return at;
    const int32_t limit = int32_t(9.0 * (1.6 * module) * (1.6 * module)) + 4;
    std::vector<ImagePoint> stack{seed}, seen{seed};
    double sx = 0, sy = 0;
    int32_t count = 0;
    while (!stack.empty()) {
        const ImagePoint p = stack.back();
        stack.pop_back();
        sx += p.x;
        sy += p.y;
        if (++count > limit) return at;
        const ImagePoint next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const ImagePoint& q : next) {
            if (!image.Dark(q.x, q.y)) continue;
            if (std::any_of(seen.begin(), seen.end(), [&](ImagePoint s) { return s.x == q.x && s.y == q.y; })) continue;
            seen.push_back(q);
            stack.push_back(q);
        }
    }
    return {sx / count, sy / count};
}

// How CornerMap places the corner centres: as the candidate gives them, or each moved to sub-pixel
// precision (a constructed centre onto the square found near it); with small squares a found centre
// of modules under 2.5 pixels goes to the centroid of its 4-connected square.
enum class HxCentres { kAsGiven, kRefined, kSmallSquares };

// The map through the four corner centres of a symbol of n modules a side and the module size the
// corners' spread gives.
bool CornerMap(const HxImage& image, const HanXinCandidate& candidate, int n, HxCentres centres, Projective* map,
               double* moduleSize)
{
    if (n < 23 || n > 189) return false;
    HxPointF corners[4];
    if (!HanXinCornerCentres(candidate, n, corners)) return false;
    HxPointF lattice[4];
    CornerLattice(n, lattice);
    const double spread = std::hypot(corners[2].x - corners[0].x, corners[2].y - corners[0].y) +
                          std::hypot(corners[3].x - corners[1].x, corners[3].y - corners[1].y);
    const double diagonalModules = std::hypot(lattice[2].x - lattice[0].x, lattice[2].y - lattice[0].y) / 2.0 +
                                   std::hypot(lattice[3].x - lattice[1].x, lattice[3].y - lattice[1].y) / 2.0;
    const double module = spread / diagonalModules;
    for (int k = 0; k < 4 && centres != HxCentres::kAsGiven; ++k) {
        const bool constructed = candidate.R[k].x == -1 && candidate.R[k].y == -1;
        if (centres == HxCentres::kSmallSquares && module < 2.5 && !constructed) {
            corners[k] = SmallSquareCentre(image, corners[k], module);
        } else {
            corners[k] = RefineSquareCentre(image, corners[k], module, constructed ? 3.5 : 0.75);
        }
    }
    if (!map->Solve(lattice, corners)) return false;
    *moduleSize = module;
    return true;
}

}  // namespace

bool SampleThroughCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, int size, const HxModulePlace* places, int count,
                          uint8_t* values)
{
    if (pixels == nullptr || places == nullptr || values == nullptr || width <= 0 || height <= 0) return false;
    const HxImage image{pixels, width, height, std::max(stride, width)};
    Projective map;
    double module = 0;
    if (!CornerMap(image, candidate, size, HxCentres::kAsGiven, &map, &module)) return false;
    for (int i = 0; i < count; ++i) {
        const ImagePoint p = Round(map.Map(2.0 * places[i].col + 1, 2.0 * places[i].row + 1));
        values[i] = image.Inside(p) ? (image.Dark(p.x, p.y) ? 1 : 0) : kHanXinAbsentModule;
    }
    return true;
}

namespace {

// The outer edge of the symbol along the lattice side from `from` to `to` (half modules), under the
// map `map` that places it roughly: rays from four modules inside to six outside, one per module
// along the stretch of the side between `begin` and `end` (fractions), each giving its last dark pixel
// before a light run of three modules. The edge is the line through two of those points that the
// most others lie on (within a third of a module) with none clearly outside it; it is then fitted
// to its points. False with fewer than six points on it.
bool OuterEdge(const HxImage& image, const Projective& map, HxPointF from, HxPointF to, double begin, double end,
               double module, HxPointF* centre, HxPointF* direction)
{
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (!(length > 0) || !(module > 0)) return false;
    // The outward normal of the side: lattice sides run clockwise, so outward is to the left.
    const HxPointF along{(to.x - from.x) / length, (to.y - from.y) / length};
    const HxPointF out{along.y, -along.x};
    std::vector<HxPointF> points;
    const int rays = int(length / 2.0);
    for (int r = 0; r <= rays; ++r) {
        const double t = begin + (end - begin) * r / std::max(1, rays);
        const HxPointF p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        const HxPointF a = map.Map(p.x - 8.0 * out.x, p.y - 8.0 * out.y);
        const HxPointF b = map.Map(p.x + 12.0 * out.x, p.y + 12.0 * out.y);
        const double span = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = int(span / 0.5);
        if (steps < 4) continue;
        const int needLight = int(3.0 * module / 0.5);
        int lastDark = -1, light = 0;
        for (int k = 0; k <= steps; ++k) {
            const double f = double(k) / steps;
            const ImagePoint q = Round({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
            if (image.Dark(q.x, q.y)) {
                lastDark = k;
                light = 0;
            } else if (lastDark >= 0 && ++light >= needLight) {
                break;
            }
        }
        if (lastDark < 0 || light < needLight) continue;
        const double f = (lastDark + 0.5) / steps;  // half a step past the last dark sample
        points.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }
    if (points.size() < 6) return false;
    // The outward direction in the image, from the rough map.
    const HxPointF m0 = map.Map(from.x, from.y), m1 = map.Map(from.x + out.x, from.y + out.y);
    const HxPointF imageOut{m1.x - m0.x, m1.y - m0.y};
    const double tolerance = module / 3.0;
    size_t bestCount = 0;
    HxPointF bestC{}, bestD{};
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            const double dx = points[j].x - points[i].x, dy = points[j].y - points[i].y, d = std::hypot(dx, dy);
            if (d < 4.0 * module) continue;
            HxPointF n{-dy / d, dx / d};
            if (n.x * imageOut.x + n.y * imageOut.y < 0) n = {-n.x, -n.y};
            size_t on = 0, outside = 0;
            for (const HxPointF& q : points) {
                const double e = (q.x - points[i].x) * n.x + (q.y - points[i].y) * n.y;
                if (std::fabs(e) <= tolerance) {
                    ++on;
                } else if (e > tolerance) {
                    ++outside;
                }
            }
            if (outside * 10 > points.size() || on <= bestCount) continue;
            bestCount = on;
            bestC = points[i];
            bestD = {dx / d, dy / d};
        }
    }
    if (bestCount < 6) return false;
    std::vector<HxPointF> on;
    const HxPointF n{-bestD.y, bestD.x};
    for (const HxPointF& q : points)
        if (std::fabs((q.x - bestC.x) * n.x + (q.y - bestC.y) * n.y) <= tolerance) on.push_back(q);
    return FitEdge(on, tolerance, centre, direction);
}

}  // namespace

bool EstimateFourthCorner(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, int size, HanXinCandidate* out)
{
    if (pixels == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
    const HxImage image{pixels, width, height, std::max(stride, width)};
    int missing = -1, known = 0;
    for (int k = 0; k < 4; ++k) {
        if (Known(candidate.R[k])) {
            ++known;
        } else {
            missing = k;
        }
    }
    if (known != 3) return false;
    Projective rough;
    double module = 0;
    if (!CornerMap(image, candidate, size, HxCentres::kAsGiven, &rough, &module)) return false;
    // The symbol's outline in half modules; the missing corner's two sides meet at outline[missing].
    const double n2 = 2.0 * size;
    const HxPointF outline[4] = {{0, 0}, {n2, 0}, {n2, n2}, {0, n2}};
    const HxPointF before = outline[(missing + 3) % 4], corner = outline[missing], after = outline[(missing + 1) % 4];
    HxPointF c1, d1, c2, d2, meet;
    // Each side from the middle of the symbol's edge to near the missing corner, where the rough map
    // is least wrong at one end and the edge is wanted at the other.
    if (!OuterEdge(image, rough, before, corner, 0.3, 0.97, module, &c1, &d1)) return false;
    if (!OuterEdge(image, rough, corner, after, 0.03, 0.7, module, &c2, &d2)) return false;
    if (!Intersect(c1, d1, c2, d2, &meet)) return false;
    const HxPointF guess = rough.Map(corner.x, corner.y);
    if (std::hypot(meet.x - guess.x, meet.y - guess.y) > 8.0 * module) return false;
    // The map through the three known centres and the outline's corner places the missing centre.
    HxPointF lattice[4], from[4], to[4];
    CornerLattice(size, lattice);
    int k = 0;
    for (int c = 0; c < 4; ++c) {
        if (c == missing) continue;
        from[k] = lattice[c];
        to[k] = {double(candidate.R[c].x), double(candidate.R[c].y)};
        ++k;
    }
    from[3] = corner;
    to[3] = meet;
    Projective map;
    if (!map.Solve(from, to)) return false;
    const HxPointF centre = map.Map(lattice[missing].x, lattice[missing].y);
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return false;
    *out = candidate;
    out->R[missing] = Round(centre);
    return true;
}

bool SampleHanXinGrid(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                      const HanXinCandidate& candidate, const HanXinGridShape& shape, ImagePoint* points,
                      uint8_t* modules, HxSmallGrid small, HxPointF* centres)
{
    if (pixels == nullptr || points == nullptr || modules == nullptr || width <= 0 || height <= 0) return false;
    const HxImage image{pixels, width, height, std::max(stride, width)};
    if (!image.Inside(candidate.R[1]) && !image.Inside(candidate.R[3])) return false;
    const int n = shape.size;
    double module = 0;
    Projective map;
    const HxCentres placing = small == HxSmallGrid::kStandard ? HxCentres::kRefined : HxCentres::kSmallSquares;
    if (!CornerMap(image, candidate, n, placing, &map, &module)) return false;
    HxPointF lattice[4];
    CornerLattice(n, lattice);

    // One map per block. Up to version 3 the whole symbol is one block; from version 4 the grid
    // points between blocks are the alignment crossings, each refined near its predicted place.
    const int m = (shape.m > 0 && shape.k > 0 && shape.r > 0 && shape.r + shape.m * shape.k == n) ? shape.m : 0;
    const int g = m + 2;
    std::vector<HxPointF> gridLattice(size_t(g) * size_t(g)), gridImage(size_t(g) * size_t(g));
    auto gl = [&](int i, int j) -> HxPointF& { return gridLattice[size_t(i) * size_t(g) + size_t(j)]; };
    auto gi = [&](int i, int j) -> HxPointF& { return gridImage[size_t(i) * size_t(g) + size_t(j)]; };
    for (int i = 0; i < g; ++i) {
        for (int j = 0; j < g; ++j) {
            // Crossings are taken at the centre of their corner module (grid row k*i, grid column
            // (j-1)*k + r - 1); border points on the symbol's edges.
            const bool interior = i >= 1 && i <= m && j >= 1 && j <= m;
            const double row = i == m + 1 ? 2.0 * n : 2.0 * shape.k * i + (interior ? 1 : 2);
            const double col = j == 0 ? 0.0 : 2.0 * ((j - 1) * shape.k + shape.r) - (interior ? 1 : 2);
            gl(i, j) = {col, row};
        }
    }
    gl(0, 0) = lattice[0];
    gl(0, m + 1) = lattice[1];
    gl(m + 1, m + 1) = lattice[2];
    gl(m + 1, 0) = lattice[3];
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j) gi(i, j) = map.Map(gl(i, j).x, gl(i, j).y);
    // Below 2.5 pixels a module the one-module lines cannot be measured better than the corner
    // centres place them, unless a large symbol's single map drifts (then they are asked for
    // explicitly).
    const double least = small == HxSmallGrid::kSmallSquaresAndCrossings ? kHxSmallCrossingModule : 2.5;
    if (m > 0 && module >= least) {
        // The crossings are tracked from the upper-right corner: each is searched where the global map
        // puts it, moved by the mean deviation of its already found neighbours.
        const int reach = std::max(2, std::min(6, shape.k / 2 - 1));
        std::vector<char> found(size_t(g) * size_t(g), 0);
        for (int i = 1; i <= m; ++i) {
            for (int j = m; j >= 1; --j) {
                double sx = 0, sy = 0;
                int count = 0;
                for (const auto& [di, dj] : {std::pair{-1, 0}, std::pair{0, 1}, std::pair{-1, 1}, std::pair{-1, -1}}) {
                    const int ni = i + di, nj = j + dj;
                    if (ni < 1 || nj < 1 || ni > m || nj > m || !found[size_t(ni) * size_t(g) + size_t(nj)]) continue;
                    const HxPointF predicted = map.Map(gl(ni, nj).x, gl(ni, nj).y);
                    sx += gi(ni, nj).x - predicted.x;
                    sy += gi(ni, nj).y - predicted.y;
                    ++count;
                }
                Projective shifted = map;
                if (count > 0) {
                    shifted.shiftX = sx / count;
                    shifted.shiftY = sy / count;
                }
                HxPointF refined;
                // The staircase: the grid row's dark segment at this crossing runs right when i + j + m is
                // even, else left; the grid column's runs down when it is odd, else up.
                const bool even = (i + j + m) % 2 == 0;
                if (RefineCrossing(image, shifted, gl(i, j).x, gl(i, j).y, even, !even, reach, module, &refined)) {
                    gi(i, j) = refined;
                    found[size_t(i) * size_t(g) + size_t(j)] = 1;
                } else {
                    gi(i, j) = shifted.Map(gl(i, j).x, gl(i, j).y);
                }
            }
        }
        // Grid points on the symbol's border (the corner centres aside) move with the crossing next to
        // them when it clearly left the global map (a bent symbol); small deviations are measurement
        // noise and are not carried to the border.
        auto follow = [&](int i, int j, int ni, int nj) {
            const HxPointF p = map.Map(gl(ni, nj).x, gl(ni, nj).y);
            const double dx = gi(ni, nj).x - p.x, dy = gi(ni, nj).y - p.y;
            if (std::hypot(dx, dy) < 0.3 * module) return;
            const HxPointF own = map.Map(gl(i, j).x, gl(i, j).y);
            gi(i, j) = {own.x + dx, own.y + dy};
        };
        for (int t = 1; t <= m; ++t) {
            follow(0, t, 1, t);
            follow(m + 1, t, m, t);
            follow(t, 0, t, 1);
            follow(t, m + 1, t, m);
        }
    }
    // Block rows: k rows each, the last r rows; block columns: r columns first, then k each.
    auto rowBlock = [&](int row) { return m == 0 ? 0 : std::min(row / shape.k, m); };
    auto colBlock = [&](int col) {
        return m == 0 || col < shape.r ? 0 : 1 + std::min((col - shape.r) / shape.k, m - 1);
    };
    std::vector<Projective> blocks(size_t(m + 1) * size_t(m + 1));
    for (int bi = 0; bi <= m; ++bi) {
        for (int bj = 0; bj <= m; ++bj) {
            const HxPointF l[4] = {gl(bi, bj), gl(bi, bj + 1), gl(bi + 1, bj + 1), gl(bi + 1, bj)};
            const HxPointF im[4] = {gi(bi, bj), gi(bi, bj + 1), gi(bi + 1, bj + 1), gi(bi + 1, bj)};
            Projective& b = blocks[size_t(bi) * size_t(m + 1) + size_t(bj)];
            if (!b.Solve(l, im)) b = map;
        }
    }
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const Projective& b = blocks[size_t(rowBlock(row)) * size_t(m + 1) + size_t(colBlock(col))];
            const HxPointF f = b.Map(2.0 * col + 1, 2.0 * row + 1);
            const ImagePoint p = Round(f);
            const size_t i = size_t(row) * size_t(n) + size_t(col);
            if (centres != nullptr) centres[i] = f;
            points[i] = p;
            modules[i] =
                image.Inside(p) && pixels[size_t(p.y) * size_t(image.stride) + size_t(p.x)] != kHxLight ? 1 : 0;
        }
    }
    return true;
}

}  // namespace pyxora
