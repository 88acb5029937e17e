// Module sampling: one perspective map for small symbols, cell by cell between alignment patterns
// for large ones, the maps through the outer corner, and the edge-line fit of version 1 symbols.
#include "qr/qr_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "decode/homography.h"
#include "decode/lines.h"
#include "qr/bch.h"
#include "qr/qr_finders.h"
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

ImagePoint Pt(const QrFinder& f)
{
    return {f.cx, f.cy};
}

// Corners are paired by position, so an image quad and its lattice quad must list their points in
// the same order.
QuadCorners Quad(ImagePoint a, ImagePoint b, ImagePoint c, ImagePoint d)
{
    QuadCorners q{};
    q.p[0] = a;
    q.p[1] = b;
    q.p[2] = c;
    q.p[3] = d;
    return q;
}

// Takes the nearest pixel. A position outside the image reads as 255, the same as white paper.
uint8_t GreyAt(const QrFitBase& b, double x, double y)
{
    const int32_t px = RoundAddHalf(x), py = RoundAddHalf(y);
    if (px < 0 || py < 0 || px >= b.width || py >= b.height) return 255;
    return b.grey[static_cast<size_t>(py) * b.stride + px];
}

// Samples the (d + 2)^2 extended grid through one map and thresholds it into out.
int SampleThroughMap(const QrFitBase& base, const QuadCorners& image, const QuadCorners& lattice, int d, uint8_t* out)
{
    // One extra module on each side gives ThresholdModules a neighbour for every border module: d
    // = 21 samples 23 x 23 points. Lattice coordinates count half modules in this extended grid.
    const int e = d + 2;
    std::vector<double> xs(static_cast<size_t>(e) * e), ys(xs.size());
    std::vector<uint8_t> samples(xs.size());
    int rc = MapGridCentresPerspectiveF(image, lattice, e, e, xs.data(), ys.data());
    if (rc != 0) return rc;
    rc = SamplePointsBilinear(base.grey, base.width, base.height, base.stride, xs.data(), ys.data(),
                              static_cast<int32_t>(xs.size()), samples.data(), 255);
    if (rc != 0) return rc;
    int dark = 0, light = 0;
    // The levels come from the finders of the same triple, so the threshold follows the exposure
    // of this symbol.
    FinderGreyLevels(base, &dark, &light);
    ThresholdModules(samples.data(), d, d, out, dark, light);
    return 0;
}

bool Dark(const QrFitBase& b, int32_t x, int32_t y)
{
    return b.binary[static_cast<size_t>(y) * b.stride + x] == 0;
}
// Leaves a margin of one pixel, so the flag tests can read the next column and row without leaving
// the image.
bool Interior(const QrFitBase& b, int32_t x, int32_t y)
{
    return x >= 1 && y >= 1 && x <= b.width - 2 && y <= b.height - 2;
}
// Edge flags of the version 1 fit, computed on demand.
bool FlagH(const QrFitBase& b, int32_t x, int32_t y)
{
    // Both tests flag the light pixel beside a vertical edge. In a row that is dark from x = 10 to
    // 12, this one flags 9 and the next one flags 13.
    if (Interior(b, x, y) && !Dark(b, x, y) && Dark(b, x + 1, y)) return true;
    return Interior(b, x - 1, y) && Dark(b, x - 1, y) && !Dark(b, x, y);
}
bool FlagV(const QrFitBase& b, int32_t x, int32_t y)
{
    if (Interior(b, x, y + 1) && !Dark(b, x, y + 1) && Dark(b, x, y + 2)) return true;
    return Interior(b, x, y) && Dark(b, x, y) && !Dark(b, x + 1, y + 1);
}

// Flagged samples along a segment (map V for lines closer to horizontal, else map H).
void EdgeSamples(const QrFitBase& b, ImagePoint p, ImagePoint q, int skip, std::vector<ImagePoint>* out)
{
    const bool horizontal = std::abs(q.y - p.y) < std::abs(q.x - p.x);
    // A traced line has no more points than its city-block length plus one, so the buffer holds it
    // whole.
    const int32_t cap = std::abs(q.x - p.x) + std::abs(q.y - p.y) + 2;
    // Far points may lie well outside the image; an overlong segment adds no samples instead of
    // asking for a huge buffer.
    if (cap > 4 * (b.width + b.height)) return;
    std::vector<ImagePoint> pts(static_cast<size_t>(cap));
    const int n = TraceLinePoints(p.x, p.y, q.x, q.y, pts.data(), 0, cap);
    std::vector<ImagePoint> flagged;
    for (int i = 0; i < n; ++i) {
        const ImagePoint& r = pts[i];
        if (r.x < 0 || r.y < 0 || r.x >= b.width || r.y >= b.height) continue;
        if (horizontal ? FlagV(b, r.x, r.y) : FlagH(b, r.x, r.y)) flagged.push_back(r);
    }
    // Drops the first and last `skip` flagged samples, where a probe ends. With skip = 2, five
    // flagged samples leave one and four leave none.
    if (static_cast<int>(flagged.size()) <= 2 * skip) return;
    out->insert(out->end(), flagged.begin() + skip, flagged.end() - skip);
}

// Gives -5 for an empty set as well as for a failed fit, so a caller whose probes found nothing
// abandons the edge in the same way.
int FitSegment(const std::vector<ImagePoint>& pts, LineSegment* seg)
{
    if (pts.empty()) return -5;
    LineEquation l{};
    if (FitLineToPoints(pts.data(), static_cast<int32_t>(pts.size()), &l) != 0) return -5;
    return ClipLineToSpan(l, 1000, seg) == 0 ? 0 : -5;
}

// The crossing segment from U through P to the far point (factor 2: 2P - U, factor 8: 8P - 7U).
ImagePoint FarPoint(const LineSegment& line, ImagePoint u, ImagePoint p, int factor)
{
    LineEquation eq{};
    LineThroughPoints(line.x1, line.y1, line.x2, line.y2, &eq);
    // Extrapolates in 64 bits because U can be a distant crossing. With u.x = 10 and p.x = 30,
    // factor 2 gives 50 and factor 8 gives 170, eight times the distance from U to P.
    const int64_t fy = static_cast<int64_t>(factor) * p.y - static_cast<int64_t>(factor - 1) * u.y;
    const int64_t fx = static_cast<int64_t>(factor) * p.x - static_cast<int64_t>(factor - 1) * u.x;
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -kFarCoordinate, kFarCoordinate));
    };
    // A vertical line has no y for a given x, so only y is advanced.
    if (eq.b == 0) return {u.x, clamp(fy)};
    // One coordinate is extrapolated and clamped and the other is computed from the line, so
    // clamping moves the point along the line rather than off it.
    if (std::fabs(eq.a) >= 1.0) {
        const int32_t y = clamp(fy);
        return {LineXAtY(eq, y), y};
    }
    const int32_t x = clamp(fx);
    return {x, LineYAtX(eq, x)};
}

// Bottom (or right) line: crossing lines through the probe points, in two passes.
int FitFarSide(const QrFitBase& b, const QrFinder& from, const QrFinder& toward, const LineSegment& meet,
               const LineSegment& crossDir, int mode, LineSegment* out)
{
    // The direction runs from `toward` to `from`, so the probe leaves the finder on the side away
    // from the other one.
    const LineSegment probeDir{toward.cx, toward.cy, from.cx, from.cy};
    ImagePoint p[5];
    int gap = 0;
    const int rc = EdgePointsAlongLine(b, probeDir, Pt(from), mode, p, &gap);
    if (rc != 0) return rc;
    // p[2] is the crossing itself, and the choice of points spreads evenly around it as the
    // finder's light ring gets wider: a gap of 2 uses only p[2], 3 uses p[1] to p[3], and 4 or
    // more uses all five.
    const int lo = gap > 4 ? 0 : 4 - gap, hi = gap > 4 ? 4 : gap;
    LineSegment dir = crossDir;
    // The first pass follows the direction between two finders and stays near this one; the second
    // follows the line just fitted and reaches further. In mode 1, seen face-on, U to P is 2.5
    // modules, so factor 2 covers 5 modules and factor 8 covers 20, the way to the symbol's far
    // side.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<ImagePoint> edge;
        for (int k = lo; k <= hi; ++k) {
            const LineSegment line{p[k].x, p[k].y, p[k].x + (dir.x2 - dir.x1), p[k].y + (dir.y2 - dir.y1)};
            ImagePoint u{};
            // A probe line parallel to the meeting line has no starting point and is left out; the
            // other probes can still carry the fit.
            if (IntersectLines(line.x1, line.y1, line.x2, line.y2, meet.x1, meet.y1, meet.x2, meet.y2, &u) != 0)
                continue;
            EdgeSamples(b, u, FarPoint(line, u, p[k], pass == 0 ? 2 : 8), 2, &edge);
        }
        if (FitSegment(edge, out) != 0) return -5;
        // Under perspective the far side is not parallel to the line between the finders, so the
        // fitted line replaces that first direction.
        dir = *out;
    }
    return 0;
}

int FitSymbolEdges(const QrFitBase& b, int mode, LineSegment* bottom, LineSegment* right)
{
    const QrTriple& t = b.triple;
    const QrFinder &f1 = t.f[0], &f2 = t.f[1], &f3 = t.f[2];
    LineSegment top{}, left{};
    // Top line from probes above finders 2 and 3; left line from probes left of finders 2 and 1.
    for (int side = 0; side < 2; ++side) {
        // Points away from the third finder, so the probe leaves finder 2 through the side that
        // the line is to follow.
        const LineSegment dir =
            side == 0 ? LineSegment{f1.cx, f1.cy, f2.cx, f2.cy} : LineSegment{f3.cx, f3.cy, f2.cx, f2.cy};
        const QrFinder& other = side == 0 ? f3 : f1;
        ImagePoint a[5], c[5];
        int gap = 0;
        int rc = EdgePointsAlongLine(b, dir, Pt(f2), mode, a, &gap);
        if (rc != 0) return rc;
        rc = EdgePointsAlongLine(b, dir, Pt(other), mode, c, &gap);
        if (rc != 0) return rc;
        std::vector<ImagePoint> edge;
        // The five point pairs give five nearly parallel probes around the crossing. Those that
        // run along the edge collect the flagged samples, and one line is fitted through all of
        // them.
        for (int k = 0; k < 5; ++k) EdgeSamples(b, a[k], c[k], 0, &edge);
        if (FitSegment(edge, side == 0 ? &top : &left) != 0) return -5;
    }
    const LineSegment edgeA{f2.cx, f2.cy, f3.cx, f3.cy}, edgeB{f1.cx, f1.cy, f2.cx, f2.cy};
    // The far sides need the near ones first: the bottom probes start on the left line and the
    // right probes on the top line.
    int rc = FitFarSide(b, f1, f2, left, edgeA, mode, bottom);
    if (rc != 0) return rc;
    rc = FitFarSide(b, f3, f2, top, edgeB, mode, right);
    return rc;
}

// Samples the 21 x 21 symbol through the corners f2, f1, x, f3.
int SampleVersion1(const QrGridFitter& fitter, uint8_t* out, ImagePoint x, int lattice)
{
    const QrTriple& t = fitter.base.triple;
    const QuadCorners image = Quad(Pt(t.f[1]), Pt(t.f[0]), x, Pt(t.f[2]));
    // In half modules, a finder centre lies 3.5 modules inside the symbol plus the one-module
    // ring, so 2 x 4.5 = 9. The other finders are 14 modules further on, at 9 + 28 = 37.
    const QuadCorners grid = Quad({9, 9}, {9, 37}, {lattice, lattice}, {37, 9});
    return SampleThroughMap(fitter.base, image, grid, 21, out) == 0 ? 0 : -1;
}

// One cell of a version 7 or larger symbol's grid: the patch of modules between the nodes (i-1, j-1)
// and (i, j), the last row and column of cells running on to the symbol's edge (six modules more).
// (x0, y0) is the patch's first module in the symbol; m x o modules.
struct GridPatch {
    // The grid corners are module positions relative to (x0, y0), in the same order as the image
    // corners.
    QuadCorners image, grid;
    int x0 = 0, y0 = 0, m = 0, o = 0;
};

bool PatchOfCell(const QrGridFitter& fitter, int i, int j, GridPatch* patch)
{
    const int n = fitter.n;
    const QrGridNode &ul = fitter.Node(i - 1, j - 1), &ur = fitter.Node(i - 1, j), &lr = fitter.Node(i, j),
                     &ll = fitter.Node(i, j - 1);
    // The first column and row of cells start at the symbol's edge instead of at a node. With
    // nodes at columns 6, 22 and 38 of a 45-module symbol, the first patch has x0 = 0 and m = 23;
    // the second has x0 = 22 and m = 38 - 22 + 1 + 6 = 23, ending at column 44. Column 22 belongs
    // to both.
    const int x0 = j == 1 ? 0 : fitter.Node(i, j - 1).module.x;
    const int y0 = i == 1 ? 0 : fitter.Node(i - 1, 1).module.y;
    patch->x0 = x0;
    patch->y0 = y0;
    patch->m = lr.module.x - x0 + 1 + (j == n - 1 ? 6 : 0);
    patch->o = lr.module.y - y0 + 1 + (i == n - 1 ? 6 : 0);
    // Nodes out of order give an empty or negative patch, which must not reach the buffer sizes
    // computed from m and o.
    if (patch->m <= 0 || patch->o <= 0) return false;
    patch->image = Quad(ul.image, ur.image, lr.image, ll.image);
    patch->grid = Quad({ul.module.x - x0, ul.module.y - y0}, {ur.module.x - x0, ur.module.y - y0},
                       {lr.module.x - x0, lr.module.y - y0}, {ll.module.x - x0, ll.module.y - y0});
    return true;
}

// Marks a module that no patch covered. Its coordinates are negative, so GreyAt reads it as 255.
constexpr ImagePoint kNoCentre{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};

// The image position of every module centre of a version 7 or larger symbol, row after row, each
// cell between four grid nodes through its own perspective map, as SampleModules walks them (which
// samples cell by cell instead of keeping the whole grid: it runs for every candidate).
int MapModuleCentres(const QrGridFitter& fitter, std::vector<ImagePoint>* centres)
{
    const int d = QrSymbolSize(fitter.version);
    const int n = fitter.n;
    // Every cell needs its four corners, so a single unplaced node rejects the grid. Rows are 7
    // nodes apart in the array whatever n is.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!fitter.nodes[i * 7 + j].placed) return kQrGridIncomplete;
    centres->assign(static_cast<size_t>(d) * d, kNoCentre);
    std::vector<ImagePoint> pts;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j) {
            GridPatch p;
            if (!PatchOfCell(fitter, i, j, &p)) return kQrGridIncomplete;
            const int x0 = p.x0, y0 = p.y0, m = p.m, o = p.o;
            pts.resize(static_cast<size_t>(m) * o);
            // Positions are relative to the patch; x0 and y0 carry them back into the symbol
            // below.
            if (MapGridPerspective(p.image, p.grid, m, o, pts.data()) != 0) return kQrGridIncomplete;
            for (int vv = 0; vv < o; ++vv)
                for (int u = 0; u < m; ++u) {
                    const int x = x0 + u, y = y0 + vv;
                    // Patch sizes come from node positions, so a patch may reach past the symbol;
                    // those modules are dropped. On a row or column shared by two patches the
                    // later one wins.
                    if (x < 0 || y < 0 || x >= d || y >= d) continue;
                    (*centres)[static_cast<size_t>(y) * d + x] = pts[static_cast<size_t>(vv) * m + u];
                }
        }
    return 0;
}

}  // namespace

// Averages the grey at the finder centres for dark and in their light rings for light. Without a
// usable finder both come out as 0, and ThresholdModules then works from local contrast alone.
void FinderGreyLevels(const QrFitBase& b, int* dark, int* light)
{
    int64_t sd = 0, sl = 0;
    int nd = 0, nl = 0;
    const QrTriple& t = b.triple;
    for (const QrFinder& f : t.f) {
        // Negated comparisons also turn away a size that is not a number. A finder with a weight
        // of exactly 0.5 is left out too.
        if (!f.Valid() || f.weight == 0.5 || !(f.sizeAcross > 0) || !(f.sizeAlong > 0)) continue;
        sd += GreyAt(b, f.cx, f.cy);
        ++nd;
        // The light ring runs from 1.5 to 2.5 modules from the centre, so two modules out is its
        // middle. With a module size of 4 pixels the samples lie 8 pixels away, on both sides
        // along each edge direction.
        for (int s : {-2, 2}) {
            double x, y;
            StepAlongDirectionF(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, s * f.sizeAcross, f.cx, f.cy, &x, &y);
            sl += GreyAt(b, x, y);
            StepAlongDirectionF(t.edgeB.x1, t.edgeB.y1, t.edgeB.x2, t.edgeB.y2, s * f.sizeAlong, f.cx, f.cy, &x, &y);
            sl += GreyAt(b, x, y);
            nl += 2;
        }
    }
    *dark = nd ? static_cast<int>(sd / nd) : 0;
    *light = nl ? static_cast<int>(sl / nl) : 0;
}

int SampleThroughQuad(const QrFitBase& base, const QuadCorners& image, const QuadCorners& lattice, int d, uint8_t* out)
{
    return SampleThroughMap(base, image, lattice, d, out);
}

// Expects (w + 2) x (h + 2) samples with a filled outer ring and writes w x h modules, 1 for dark.
// The tests run from a local first guess to stronger evidence, and a later one overrides an
// earlier one.
void ThresholdModules(const uint8_t* s, int w, int h, uint8_t* out, int darkLevel, int lightLevel)
{
    const int e = w + 2;
    const int spread = lightLevel - darkLevel;
    const int mid = (darkLevel + lightLevel) / 2;
    // A step to a neighbour counts when it exceeds 8 grey levels and an eighth of the finders'
    // light-dark spread: in a sharp, high-contrast image modules of one colour differ by 10-30
    // levels, which must not turn a light module between lighter ones dark (or the reverse).
    const int t = std::max(8, spread / 8);
    for (int row = 1; row <= h; ++row)
        for (int col = 1; col <= w; ++col) {
            const int c = s[row * e + col];
            // Positive differences mean that this module is lighter than the neighbour, negative
            // ones that it is darker.
            const int U = c - s[(row - 1) * e + col], D = c - s[(row + 1) * e + col];
            const int L = c - s[row * e + col - 1], R = c - s[row * e + col + 1];
            int mn = 255, mx = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int v = s[(row + dy) * e + col + dx];
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
            // The first guess splits the 3 x 3 neighbourhood halfway between its extremes; a tie
            // counts as dark.
            int m = c <= (mn + mx) / 2 ? 1 : 0;
            // Lighter than both neighbours one way and darker than both the other way: the two
            // strip tests below would contradict each other, so the sum decides. With a step of
            // 20, c = 120 between 80 and 80 vertically and 180 and 180 horizontally gives 40 + 40
            // - 60 - 60 = -40, dark.
            if ((U > t && D > t && L < -t && R < -t) || (L > t && R > t && U < -t && D < -t)) {
                m = U + D + L + R <= 0 ? 1 : 0;
            } else {
                // A module darker than both opposite neighbours is dark even if the local midpoint
                // says otherwise, as a thin dark line between light modules is; the next line does
                // the same for light.
                if ((U < -t && D < -t) || (L < -t && R < -t)) m = 1;
                if ((U > t && D > t) || (L > t && R > t)) m = 0;
            }
            // In an area of one colour the local midpoint only splits noise, so the finders'
            // midpoint decides. With levels 40 and 200, a neighbourhood from 185 to 210 has 25 x 4
            // = 100 < 160, and every value in it is above 120, so the module is light. It comes
            // last because it must override the local tests.
            if (spread > 0 && (mx - mn) * 4 < spread) m = c <= mid ? 1 : 0;
            out[(row - 1) * w + (col - 1)] = static_cast<uint8_t>(m);
        }
}

// Replaces both sampled format copies with the word for the known level and mask, so damage there
// cannot mislead the decoding. The matrix must hold d x d bytes.
void WriteFormatCopies(uint8_t* matrix, int version, const QrFormatResult& format)
{
    const int d = QrSymbolSize(version);
    // The symbol's two-bit level codes do not follow the order L, M, Q, H, hence the table. Level
    // L with mask 4 gives 01 100, which is 12, before the check bits are added.
    static const unsigned kLevelBits[4] = {1, 0, 3, 2};  // L, M, Q, H
    const uint32_t word =
        EncodeFormatBits((kLevelBits[format.level & 3] << 3) | static_cast<unsigned>(format.mask & 7)) ^ 0x5412u;
    // Row 6 and column 6 are skipped because the timing patterns run there.
    static const int kRows1[8] = {0, 1, 2, 3, 4, 5, 7, 8};
    static const int kCols1[7] = {7, 5, 4, 3, 2, 1, 0};
    auto put = [&](int row, int col, int bit) { matrix[static_cast<size_t>(row) * d + col] = (word >> bit) & 1; };
    for (int k = 0; k < 8; ++k) {
        put(kRows1[k], 8, k);
        put(8, d - 1 - k, k);
    }
    // Bits 8 to 14 finish both copies. The second one starts at row d - 7, so the fixed dark
    // module at row d - 8 of column 8 is left alone.
    for (int k = 0; k < 7; ++k) {
        put(8, kCols1[k], 8 + k);
        put(d - 7 + k, 8, 8 + k);
    }
}

// Versions 2 to 6 go through one map on the grey image, versions 7 to 40 cell by cell on the
// binary image. Version 1 has no alignment pattern and ends in kQrNoVersion. The output must hold
// d x d bytes.
int SampleModules(QrGridFitter* fitter, uint8_t* out)
{
    const QrFitBase& b = fitter->base;
    const int v = fitter->version;
    const int d = QrSymbolSize(v);
    if (v >= 2 && v <= 6) {
        const QuadCorners image = Quad(fitter->Node(0, 0).image, fitter->Node(0, 1).image, fitter->Node(1, 1).image,
                                       fitter->Node(1, 0).image);
        // Half modules again: for version 2, d = 25 puts the far finders at 45 and the alignment
        // pattern, centred on module 18, at 2 x 19.5 = 39.
        const QuadCorners grid = Quad({9, 9}, {2 * d - 5, 9}, {2 * d - 11, 2 * d - 11}, {9, 2 * d - 5});
        return SampleThroughMap(b, image, grid, d, out);
    }
    if (v < 7 || v > 40) return kQrNoVersion;
    const int n = fitter->n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!fitter->Node(i, j).placed) return kQrGridIncomplete;
    const ImageView binary{b.binary, b.width, b.height, b.stride};
    std::vector<uint8_t> vals;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j) {
            GridPatch p;
            if (!PatchOfCell(*fitter, i, j, &p)) return kQrGridIncomplete;
            const int x0 = p.x0, y0 = p.y0, m = p.m, o = p.o;
            vals.resize(static_cast<size_t>(m) * o);
            if (SampleGridPerspective(binary, p.image, p.grid, m, o, 0, vals.data()) != 0) return kQrGridIncomplete;
            // The patch's modules that fall inside the symbol.
            const int u0 = std::max(0, -x0), u1 = std::min(m, d - x0);
            // Clipping both ranges keeps the writes inside the d x d output when a patch reaches
            // beyond the symbol.
            for (int vv = std::max(0, -y0); vv < std::min(o, d - y0); ++vv) {
                const uint8_t* from = vals.data() + static_cast<size_t>(vv) * m;
                uint8_t* to = out + (y0 + vv) * d;
                // The binary image holds 0 for dark while the matrix holds 1, so the value is
                // turned round here.
                for (int u = u0; u < u1; ++u) to[x0 + u] = from[u] == 0 ? 1 : 0;
            }
        }
    return 0;
}

// A second reading through the same grid as SampleModules, from grey levels and local contrast
// instead of the binary image. It can therefore differ where the binarisation went wrong.
int ResampleModulesLocally(const QrGridFitter& fitter, uint8_t* out)
{
    const QrFitBase& b = fitter.base;
    const int d = QrSymbolSize(fitter.version);
    if (fitter.version < 7 || fitter.version > 40) return kQrNoVersion;
    std::vector<ImagePoint> centres;
    const int rc = MapModuleCentres(fitter, &centres);
    if (rc != 0) return rc;
    // The grey level at each centre, in a grid with a ring of paper around it (the quiet zone).
    int dark = 0, light = 0;
    FinderGreyLevels(b, &dark, &light);
    const int e = d + 2;
    // The ring takes the finders' light level, so a border module is compared with paper as bright
    // as the symbol's own. Samples are stored one row and one column further in for this reason.
    std::vector<uint8_t> samples(static_cast<size_t>(e) * e, static_cast<uint8_t>(std::clamp(light, 0, 255)));
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            const ImagePoint p = centres[static_cast<size_t>(y) * d + x];
            samples[static_cast<size_t>(y + 1) * e + x + 1] = GreyAt(b, p.x, p.y);
        }
    ThresholdModules(samples.data(), d, d, out, dark, light);
    return 0;
}

// Finds where a probe from a finder centre crosses the border of the finder's light ring, and
// returns that point with two more on each side. *gap is the width of the ring in pixels.
int EdgePointsAlongLine(const QrFitBase& b, const LineSegment& direction, ImagePoint start, int mode,
                        ImagePoint points[5], int* gap)
{
    const int32_t ex = start.x + (direction.x2 - direction.x1), ey = start.y + (direction.y2 - direction.y1);
    const int32_t cap = std::abs(ex - start.x) + std::abs(ey - start.y) + 2;
    if (cap > 4 * (b.width + b.height)) return -1;
    std::vector<ImagePoint> pts(static_cast<size_t>(cap));
    std::vector<uint8_t> vals(pts.size());
    const int n =
        SampleAlongLineWithPoints(b.Binary(), start, {ex, ey}, LineSampling{0, cap, 0}, pts.data(), vals.data());
    int changes[10];
    int count = 0;
    for (int i = 1; i < n && count < 10; ++i)
        if (vals[i] != vals[i - 1]) changes[count++] = i;
    // From the dark centre, changes[k] enters a light run and changes[k + 1] leaves it, hence
    // steps of two. Runs one pixel wide are passed over as noise.
    for (int k = 0; k + 1 < count; k += 2) {
        if (changes[k + 1] - changes[k] <= 1) continue;
        // With changes at 6 and 10, mode 1 takes 10, the inner side of the dark frame, and returns
        // points 8 to 12; other modes take 6, the rim of the dark core, and return points 4 to 8.
        const int h = mode == 1 ? changes[k + 1] : changes[k];
        if (h < 2 || h + 2 >= n) return -1;
        for (int i = 0; i < 5; ++i) points[i] = pts[h - 2 + i];
        *gap = changes[k + 1] - changes[k];
        return 0;
    }
    return -1;
}

int SampleVersion1Edges(const QrGridFitter& fitter, int mode, uint8_t* out)
{
    LineSegment bottom{}, right{};
    if (FitSymbolEdges(fitter.base, mode, &bottom, &right) != 0) return -1;
    ImagePoint x{};
    if (IntersectLines(bottom.x1, bottom.y1, bottom.x2, bottom.y2, right.x1, right.y1, right.x2, right.y2, &x) != 0)
        return -1;
    // The lattice corner must match the border that was followed. Mode 1 lines run one module
    // inside the symbol, at 20 modules, plus the ring: 2 x 21 = 42. Mode 2 lines follow the core's
    // rim, at 19 modules: 2 x 20 = 40.
    return SampleVersion1(fitter, out, x, mode == 2 ? 40 : 42);
}

namespace {

// Turns a probe about E until it clears the symbol; inner and outer lines.
int TraceOuterEdge(const QrFitBase& b, ImagePoint e, int side, LineSegment* inner, LineSegment* outer)
{
    const QrTriple& t = b.triple;
    const QrFinder& f2 = t.f[1];
    // Side 1 sweeps the bottom edge, beyond finder 1, and aims at points near finder 3; side 2
    // swaps the two finders for the right edge.
    const QrFinder& p = side == 1 ? t.f[0] : t.f[2];
    const QrFinder& o = side == 1 ? t.f[2] : t.f[0];
    const double m = side == 1 ? p.sizeAcross : p.sizeAlong;
    const double u = side == 1 ? o.sizeAcross : o.sizeAlong;
    const double ee = side == 1 ? o.sizeAlong : o.sizeAcross;
    ImagePoint op{};
    // A finder ends 3.5 modules from its centre, so four modules beyond lies half a module outside
    // it.
    StepAlongDirection(f2.cx, f2.cy, o.cx, o.cy, Distance(f2.cx, f2.cy, o.cx, o.cy) + 4 * u, f2.cx, f2.cy, &op);
    ImagePoint w1{}, w2{};
    // The walk crosses that point, from six modules on the side of finder 2 to six modules on the
    // other. Early probes therefore tilt into the symbol and later ones turn away from it.
    StepAlongDirection(p.cx, p.cy, f2.cx, f2.cy, 6 * ee, op.x, op.y, &w1);
    StepAlongDirection(f2.cx, f2.cy, p.cx, p.cy, 6 * ee, op.x, op.y, &w2);
    const int32_t walkCap = TruncateToInt(12 * ee);
    if (walkCap <= 0 || walkCap > b.width + b.height) return -2;
    std::vector<ImagePoint> walk(static_cast<size_t>(walkCap));
    std::vector<uint8_t> wv(walk.size());
    const int nw = SampleAlongLineWithPoints(b.Binary(), w1, w2, LineSampling{0, walkCap, 255}, walk.data(), wv.data());
    const int32_t cap = b.width + b.height;
    std::vector<ImagePoint> pts(static_cast<size_t>(cap));
    std::vector<uint8_t> vals(pts.size());
    // The probe about E toward walk point r, and whether it stays clear of the symbol.
    auto probeTo = [&](ImagePoint r, LineSegment* probe) {
        ImagePoint s{};
        // The probe begins four modules from E, so dark pixels closer to E are not counted.
        StepAlongDirection(f2.cx, f2.cy, r.x, r.y, 4 * m, e.x, e.y, &s);
        const ImagePoint end{e.x + (r.x - f2.cx), e.y + (r.y - f2.cy)};
        const int n = SampleAlongLineWithPoints(b.Binary(), s, end, LineSampling{0, cap, 255}, pts.data(), vals.data());
        int darkCount = 0;
        for (int k = 0; k < n; ++k)
            if (vals[k] == 0) ++darkCount;
        *probe = {s.x, s.y, end.x, end.y};
        // Up to one module's worth of dark pixels is tolerated as noise: with m = 5.0, five still
        // pass and six do not.
        return darkCount <= m;
    };
    LineSegment previous{};
    for (int i = 0; i < nw; ++i) {
        LineSegment probe{};
        if (!probeTo(walk[i], &probe)) {
            previous = probe;
            continue;
        }
        // All earlier probes met the symbol, or the sweep would have ended there. The last of them
        // and this first clear one enclose the symbol's edge.
        if (i > 0) {
            *outer = probe;
            *inner = previous;
            return 0;
        }
        // The first probe is already clear: under a strong tilt the sweep began outside the symbol.
        // The walk is continued backwards beyond W1 until a probe meets the symbol; the clear probe
        // before it is the outer line.
        const ImagePoint back{w1.x + (w1.x - w2.x), w1.y + (w1.y - w2.y)};
        // This overwrites the walk buffer, so the outer loop cannot go on afterwards; each path
        // from here returns.
        const int nb =
            SampleAlongLineWithPoints(b.Binary(), w1, back, LineSampling{0, walkCap, 255}, walk.data(), wv.data());
        LineSegment clear = probe;
        // Point 0 is W1 itself, which the first probe has already tested.
        for (int k = 1; k < nb; ++k) {
            LineSegment next{};
            if (!probeTo(walk[k], &next)) {
                *outer = clear;
                *inner = next;
                return 0;
            }
            clear = next;
        }
        *outer = probe;  // nothing met: the first probe stands for both lines
        *inner = probe;
        return 0;
    }
    // No probe came clear, so FindOuterEdge goes on to its next crossing.
    return -2;
}

int FindOuterEdge(const QrFitBase& b, int side, LineSegment* inner, LineSegment* outer)
{
    const QrTriple& t = b.triple;
    const QrFinder& f2 = t.f[1];
    const QrFinder& f = side == 1 ? t.f[0] : t.f[2];
    const double s = side == 1 ? f.sizeAlong : f.sizeAcross;
    // Looks at most eight modules out from the finder's centre. Its border is 3.5 modules out,
    // which leaves some 4.5 modules beyond it: a size of 5 pixels gives 40 samples.
    const int32_t count = TruncateToInt(8 * s);
    if (count <= 1 || count > b.width + b.height) return -2;
    std::vector<ImagePoint> pts(static_cast<size_t>(count));
    std::vector<uint8_t> vals(pts.size());
    const int n = SampleAlongLineWithPoints(b.Binary(), {f.cx, f.cy}, {f.cx + (f.cx - f2.cx), f.cy + (f.cy - f2.cy)},
                                            LineSampling{count, count, 255}, pts.data(), vals.data());
    // Goes from the far end inwards, so the outermost change from dark to light is tried first.
    // Its first light pixel becomes E; if the sweep about it fails, the next crossing further in
    // is tried.
    for (int i = n - 2; i >= 0; --i)
        if (vals[i] == 0 && vals[i + 1] == 255)
            if (TraceOuterEdge(b, pts[i + 1], side, inner, outer) == 0) return 0;
    return -2;
}

}  // namespace

int SampleThroughOuterCorner(const QrGridFitter& fitter, ImagePoint corner, int version, uint8_t* out)
{
    const QrTriple& t = fitter.base.triple;
    const int d = QrSymbolSize(version);
    const QuadCorners image = Quad(Pt(t.f[1]), Pt(t.f[2]), corner, Pt(t.f[0]));
    // The corner is the symbol's outer corner, not a module centre: d modules plus the ring make d
    // + 1, or 2d + 2 half modules, 52 for version 2.
    const QuadCorners grid = Quad({9, 9}, {2 * d - 5, 9}, {2 * d + 2, 2 * d + 2}, {9, 2 * d - 5});
    return SampleThroughMap(fitter.base, image, grid, d, out) == 0 ? 0 : kQrTrialFailed;
}

// The inner lines still touch the symbol and the outer ones clear it, so corners[0] tends to lie a
// little inside the true corner and corners[1] a little outside. The caller can try both.
int EstimateOuterCorners(const QrFitBase& b, ImagePoint corners[2])
{
    const QrTriple& t = b.triple;
    if (!t.f[0].Valid() || !t.f[1].Valid() || !t.f[2].Valid()) return -2;
    // These sizes set the step lengths and sample counts of the edge search, so they must be
    // positive.
    if (!(t.f[0].sizeAcross > 0) || !(t.f[0].sizeAlong > 0) || !(t.f[2].sizeAcross > 0) || !(t.f[2].sizeAlong > 0))
        return -2;
    LineSegment in1{}, out1{}, in2{}, out2{};
    int rc = FindOuterEdge(b, 1, &in1, &out1);
    if (rc != 0) return rc;
    rc = FindOuterEdge(b, 2, &in2, &out2);
    if (rc != 0) return rc;
    const int r1 = IntersectLines(in1.x1, in1.y1, in1.x2, in1.y2, in2.x1, in2.y1, in2.x2, in2.y2, &corners[0]);
    const int r2 = IntersectLines(out1.x1, out1.y1, out1.x2, out1.y2, out2.x1, out2.y1, out2.x2, out2.y2, &corners[1]);
    // One crossing is enough and then fills both entries, so a result of 0 means that both corners
    // are set, though they may be equal.
    if (r1 != 0 && r2 != 0) return -2;
    if (r1 != 0) corners[0] = corners[1];
    if (r2 != 0) corners[1] = corners[0];
    return 0;
}

}  // namespace pyxora
