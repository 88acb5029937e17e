// The fit through the timing patterns: a matrix of versions 2 to 6 through the alignment pattern it
// places, and the alignment grid of versions 7 and up placed again.
#include "qr/qr_timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decode/geometry.h"
#include "decode/homography.h"
#include "qr/qr_sample.h"
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

// A module point (u, v) (module column i spans [i, i + 1)) and its image point.
struct Match {
    double u, v, x, y;
};

// A perspective map from module points to the image, solved in coordinates centred on the matches'
// means and scaled to a mean distance of one.
struct PerspectiveMap {
    double h[8] = {};
    double mu = 0, mv = 0, su = 1;
    double mx = 0, my = 0, sx = 1;
    void Map(double u, double v, double* x, double* y) const
    {
        const double a = (u - mu) * su, b = (v - mv) * su;
        const double w = h[6] * a + h[7] * b + 1;
        *x = (h[0] * a + h[1] * b + h[2]) / w / sx + mx;
        *y = (h[3] * a + h[4] * b + h[5]) / w / sx + my;
    }
};

// Least squares over four or more matches (exact through four); 0 or -2.
int FitPerspective(const std::vector<Match>& matches, PerspectiveMap* map)
{
    if (matches.size() < 4) return -2;
    PerspectiveMap p;
    const double n = static_cast<double>(matches.size());
    for (const Match& q : matches) {
        p.mu += q.u / n;
        p.mv += q.v / n;
        p.mx += q.x / n;
        p.my += q.y / n;
    }
    double du = 0, dx = 0;
    for (const Match& q : matches) {
        du += std::hypot(q.u - p.mu, q.v - p.mv);
        dx += std::hypot(q.x - p.mx, q.y - p.my);
    }
    if (!(du > 0) || !(dx > 0)) return -2;
    p.su = n / du;
    p.sx = n / dx;
    double ata[64] = {}, atb[8] = {};
    for (const Match& q : matches) {
        const double a = (q.u - p.mu) * p.su, b = (q.v - p.mv) * p.su;
        const double x = (q.x - p.mx) * p.sx, y = (q.y - p.my) * p.sx;
        const double r1[8] = {a, b, 1, 0, 0, 0, -a * x, -b * x};
        const double r2[8] = {0, 0, 0, a, b, 1, -a * y, -b * y};
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) ata[i * 8 + j] += r1[i] * r1[j] + r2[i] * r2[j];
            atb[i] += r1[i] * x + r2[i] * y;
        }
    }
    if (SolveLinearSystem(ata, atb, 8) != 0) return -2;
    std::copy(atb, atb + 8, p.h);
    *map = p;
    return 0;
}

constexpr int kSteps = 16;  // samples per module along a scan
// Samples a change of colour must last to count: noise and blur at an edge flip single samples.
constexpr int kHold = 4;

// A scan along the map at module coordinate `across` (v for a row, u for a column) from t0 to t1,
// and the module coordinates of the edges it should cross, in order.
struct Scan {
    bool row;
    double across, t0, t1;
    bool startsDark;
    std::vector<double> edges;
    // Above 0: every edge measured within this many modules of its place on the map. 0: the inner
    // runs (all but the first and the last) between half a module and one and a half long.
    double reach;
};

// The grey level at (x, y), bilinear between the four pixels around it; 255 off the image.
int GreyAt(const QrFitBase& b, double x, double y)
{
    if (!(x >= 0) || !(y >= 0) || x >= b.width - 1 || y >= b.height - 1) return 255;
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    const double fx = x - ix, fy = y - iy;
    const uint8_t* p = b.grey + static_cast<size_t>(iy) * static_cast<size_t>(b.stride) + ix;
    const double top = p[0] + fx * (p[1] - p[0]), bottom = p[b.stride] + fx * (p[b.stride + 1] - p[b.stride]);
    return static_cast<int>(top + fy * (bottom - top));
}

// Measures the scan's edges where the grey crosses `mid`. True with one match per edge appended
// (the expected module coordinate, the measured image point) when exactly the expected edges show
// and pass the scan's check. A scan gives up at the first edge too many, out of place or after a
// run of the wrong length, so that one over anything but the expected pattern costs little.
bool MeasureEdges(const QrFitBase& b, const PerspectiveMap& map, const Scan& s, int mid, std::vector<Match>* matches)
{
    const int count = static_cast<int>((s.t1 - s.t0) * kSteps) + 1;
    const size_t want = s.edges.size();
    if (count < 2 || want == 0) return false;
    auto at = [&](double k) { return s.t0 + k / kSteps; };
    auto point = [&](double t, double* x, double* y) { map.Map(s.row ? t : s.across, s.row ? s.across : t, x, y); };
    auto sample = [&](int k) {
        double x = 0, y = 0;
        point(at(k), &x, &y);
        return GreyAt(b, x, y);
    };
    std::vector<double> found;
    bool dark = s.startsDark;
    int previous = sample(0), pending = -1, beforePending = 0, pendingGrey = 0;
    if ((previous < mid) != dark) return false;
    // Commits the change of colour that began at sample `pending`.
    auto commit = [&]() {
        dark = !dark;
        const double a = beforePending - mid, c = pendingGrey - mid;
        const double f = a == c ? 0.5 : std::clamp(a / (a - c), 0.0, 1.0);
        found.push_back(at(pending - 1 + f));
        pending = -1;
        const size_t i = found.size() - 1;
        if (i >= want) return false;
        if (s.reach > 0) return std::fabs(found[i] - s.edges[i]) <= s.reach;
        return i == 0 || (found[i] - found[i - 1] >= 0.5 && found[i] - found[i - 1] <= 1.5);
    };
    for (int k = 1; k < count; ++k) {
        const int g = sample(k);
        if ((g < mid) == dark) {
            pending = -1;
        } else if (pending < 0) {
            pending = k;
            beforePending = previous;
            pendingGrey = g;
        }
        previous = g;
        if (pending >= 0 && k - pending + 1 >= kHold && !commit()) return false;
        // No edge where one is due.
        const size_t next = found.size();
        const double t = at(k);
        if (next < want && s.reach > 0 && t > s.edges[next] + s.reach + static_cast<double>(kHold) / kSteps)
            return false;
        if (next < want && s.reach <= 0 && next >= 1 && t - found[next - 1] > 1.5 + static_cast<double>(kHold) / kSteps)
            return false;
    }
    if (pending >= 0 && !commit()) return false;
    if (found.size() != want) return false;
    for (size_t i = 0; i < found.size(); ++i) {
        Match m{};
        point(found[i], &m.x, &m.y);
        m.u = s.row ? s.edges[i] : s.across;
        m.v = s.row ? s.across : s.edges[i];
        matches->push_back(m);
    }
    return true;
}

// The timing row (or column) between the finders' outer rings, from one finder's centre line to
// the other's: dark ring, light separator, the timing pattern from dark to dark, light separator,
// dark ring; its edges at 7, 8, ..., d - 7. Scanned first along its middle, then beside it.
bool MeasureTiming(const QrFitBase& b, const PerspectiveMap& map, int d, bool row, int mid, std::vector<Match>* matches)
{
    Scan s{row, 6.5, 3.5, d - 3.5, true, {}, 0};
    for (int e = 7; e <= d - 7; ++e) s.edges.push_back(e);
    for (double across : {6.5, 6.25, 6.75, 6.0, 7.0}) {
        s.across = across;
        if (MeasureEdges(b, map, s, mid, matches)) return true;
    }
    return false;
}

// The ring edges of the finder whose upper-left module is (u0, v0): rows and columns through its
// centre and one module either side, each from half a module outside the finder to half a module
// outside it on the other side. Scans that fail are left out.
void MeasureFinderRings(const QrFitBase& b, const PerspectiveMap& map, double u0, double v0, int mid,
                        std::vector<Match>* matches)
{
    for (bool row : {true, false})
        for (double off : {2.5, 3.5, 4.5}) {
            const double start = row ? u0 : v0;
            Scan s{row, (row ? v0 : u0) + off, start - 0.5, start + 7.5, false, {}, 0.5};
            for (double e : {0, 1, 2, 5, 6, 7}) s.edges.push_back(start + e);
            MeasureEdges(b, map, s, mid, matches);
        }
}

ImagePoint Rounded(const PerspectiveMap& map, double u, double v)
{
    double x = 0, y = 0;
    map.Map(u, v, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return {kFarCoordinate, kFarCoordinate};
    return {RoundAddHalf(std::clamp(x, -1e9, 1e9)), RoundAddHalf(std::clamp(y, -1e9, 1e9))};
}

// The finders' centres as matches of a symbol of side d.
std::vector<Match> FinderMatches(const QrTriple& t, int d)
{
    const double far = d - 3.5;
    return {{3.5, 3.5, static_cast<double>(t.f[1].cx), static_cast<double>(t.f[1].cy)},
            {far, 3.5, static_cast<double>(t.f[2].cx), static_cast<double>(t.f[2].cy)},
            {3.5, far, static_cast<double>(t.f[0].cx), static_cast<double>(t.f[0].cy)}};
}

// The finders' centres and the far corner of the map through them whose perspective makes the
// module sizes the finders measured along the top and left sides shrink as they do (with sizes
// unknown, the parallelogram of the centres). False when that perspective folds the symbol.
bool StartFromFinderSizes(const QrTriple& t, int d, std::vector<Match>* start)
{
    *start = FinderMatches(t, d);
    const std::vector<Match>& f = *start;
    const double l = d - 7;
    double g = 0, h = 0;
    if (t.f[1].sizeAcross > 0 && t.f[2].sizeAcross > 0) g = (std::sqrt(t.f[1].sizeAcross / t.f[2].sizeAcross) - 1) / l;
    if (t.f[1].sizeAlong > 0 && t.f[0].sizeAlong > 0) h = (std::sqrt(t.f[1].sizeAlong / t.f[0].sizeAlong) - 1) / l;
    const double w = 1 + g * l + h * l;
    if (!(w > 0.2)) return false;
    const double ka = (1 + g * l) / w, kb = (1 + h * l) / w;
    start->push_back({d - 3.5, d - 3.5, f[0].x + ka * (f[1].x - f[0].x) + kb * (f[2].x - f[0].x),
                      f[0].y + ka * (f[1].y - f[0].y) + kb * (f[2].y - f[0].y)});
    return true;
}

// The perspective map fitted to the finders' centres and the timing patterns' module edges, then
// once more with the finders' ring edges too, each scanned along the map before. `start` holds the
// matches of the first map (four at least). 0, or kQrTrialFailed when a timing pattern does not
// show or a fit is singular.
int FitToTimingPatterns(const QrFitBase& b, int d, const std::vector<Match>& start, PerspectiveMap* map)
{
    if (FitPerspective(start, map) != 0) return kQrTrialFailed;
    int dark = 0, light = 0;
    FinderGreyLevels(b, &dark, &light);
    const int mid = (dark + light) / 2;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Match> matches = FinderMatches(b.triple, d);
        if (!MeasureTiming(b, *map, d, true, mid, &matches) || !MeasureTiming(b, *map, d, false, mid, &matches))
            return kQrTrialFailed;
        if (pass == 1) {
            MeasureFinderRings(b, *map, 0, 0, mid, &matches);
            MeasureFinderRings(b, *map, d - 7, 0, mid, &matches);
            MeasureFinderRings(b, *map, 0, d - 7, mid, &matches);
        }
        if (FitPerspective(matches, map) != 0) return kQrTrialFailed;
    }
    return 0;
}

// The module size of the map at module point (u, v): across and along.
void ModuleSizeAt(const PerspectiveMap& map, double u, double v, double* sx, double* sy)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    map.Map(u - 0.5, v - 0.5, &x0, &y0);
    map.Map(u + 0.5, v - 0.5, &x1, &y1);
    map.Map(u - 0.5, v + 0.5, &x2, &y2);
    *sx = std::hypot(x1 - x0, y1 - y0);
    *sy = std::hypot(x2 - x0, y2 - y0);
}

}  // namespace

int SampleThroughTimingPatterns(QrGridFitter* fitter, uint8_t* out)
{
    const QrGridFitter& f = *fitter;
    const int version = f.version;
    if (version < 2 || version > 6 || !f.firstMapSet) return kQrNoVersion;
    const QrFitBase& b = f.base;
    const QrTriple& t = b.triple;
    if (!t.f[0].Valid() || !t.f[1].Valid() || !t.f[2].Valid()) return kQrOuterFindersEmpty;
    const int d = QrSymbolSize(version);
    const double align = d - 6.5;
    // The scans start along the map that was sampled first, which passes through the finders'
    // centres.
    std::vector<Match> first = FinderMatches(t, d);
    first.push_back({align, align, static_cast<double>(f.firstMap.p[2].x), static_cast<double>(f.firstMap.p[2].y)});
    // When the timing patterns do not show along it, along the map the finders' module sizes give.
    PerspectiveMap map;
    std::vector<Match> sized;
    if (FitToTimingPatterns(b, d, first, &map) != 0 &&
        (!StartFromFinderSizes(t, d, &sized) || FitToTimingPatterns(b, d, sized, &map) != 0))
        return kQrTrialFailed;
    // The alignment pattern where the fit puts it, or found near there; the matrix through it and the
    // finders' centres, as the plain fit samples.
    ImagePoint corner = Rounded(map, align, align);
    double sx = 0, sy = 0;
    ModuleSizeAt(map, align, align, &sx, &sy);
    if (FindAlignmentPattern(fitter, &corner, sx, sy) != 0) corner = Rounded(map, align, align);
    QuadCorners image{};
    image.p[0] = {t.f[1].cx, t.f[1].cy};
    image.p[1] = {t.f[2].cx, t.f[2].cy};
    image.p[2] = corner;
    image.p[3] = {t.f[0].cx, t.f[0].cy};
    QuadCorners lattice{};
    lattice.p[0] = {9, 9};
    lattice.p[1] = {2 * d - 5, 9};
    lattice.p[2] = {2 * d - 11, 2 * d - 11};
    lattice.p[3] = {9, 2 * d - 5};
    return SampleThroughQuad(b, image, lattice, d, out) == 0 ? 0 : kQrTrialFailed;
}

int RefitGridThroughTimingPatterns(QrGridFitter* fitter)
{
    const int version = fitter->version;
    if (version < 7 || version > 40 || fitter->n < 2) return kQrNoVersion;
    const QrFitBase& b = fitter->base;
    const QrTriple& t = b.triple;
    if (!t.f[0].Valid() || !t.f[1].Valid() || !t.f[2].Valid()) return kQrOuterFindersEmpty;
    const int d = QrSymbolSize(version);
    std::vector<Match> first;
    if (!StartFromFinderSizes(t, d, &first)) return kQrTrialFailed;
    PerspectiveMap map;
    if (FitToTimingPatterns(b, d, first, &map) != 0) return kQrTrialFailed;
    const int n = fitter->n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            QrGridNode& node = fitter->Node(i, j);
            const bool finder = (i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0);
            node.placed = true;
            node.weight = 1.0;
            if (finder) continue;
            const double u = node.module.x + 0.5, v = node.module.y + 0.5;
            node.image = Rounded(map, u, v);
            double sx = 0, sy = 0;
            ModuleSizeAt(map, u, v, &sx, &sy);
            ImagePoint p = node.image;
            if (FindAlignmentPattern(fitter, &p, sx, sy) == 0) node.image = p;
        }
    return 0;
}

}  // namespace pyxora
