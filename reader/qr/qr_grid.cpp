// The alignment grid that carries module coordinates onto the image for one candidate, and the
// fit that hands the driver its sampled matrices.
#include "qr/qr_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "decode/homography.h"
#include "decode/lines.h"
#include "qr/qr_finders.h"
#include "qr/qr_sample.h"
#include "qr/qr_tables.h"

namespace pyxora {
namespace {

double Dist(const QrFinder& a, const QrFinder& b)
{
    return Distance(a.cx, a.cy, b.cx, b.cy);
}

ImagePoint Step(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d, ImagePoint from)
{
    // The result starts as the origin point, so it has a defined value whatever StepAlongDirection
    // does with it.
    ImagePoint out{from.x, from.y};
    StepAlongDirection(x1, y1, x2, y2, d, from.x, from.y, &out);
    return out;
}

ImagePoint Pt(const QrFinder& f)
{
    return {f.cx, f.cy};
}

// What a region fill covered: its pixel count, coordinate sums and box (least x, least y,
// greatest x, greatest y).
struct RegionFill {
    int64_t count = 0;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int32_t box[4] = {0, 0, 0, 0};
};

// Sets the 8-connected region of pixels other than `value` around the seed of a w x h window to
// `value`, a row run at a time (the region and its sums are those a pixel-by-pixel fill gives).
void FillRegionWith(uint8_t* px, int32_t w, int32_t h, int32_t seedX, int32_t seedY, uint8_t value,
                    std::vector<ImagePoint>& stack, RegionFill* out)
{
    RegionFill r;
    // The least x and y start beyond the window so that the first run replaces them. If the seed
    // already has `value`, the count stays 0 and the box means nothing.
    r.box[0] = w;
    r.box[1] = h;
    stack.clear();
    stack.push_back({seedX, seedY});
    while (!stack.empty()) {
        const ImagePoint p = stack.back();
        stack.pop_back();
        uint8_t* row = px + static_cast<size_t>(p.y) * w;
        // A stretch can be pushed more than once, from the row above and the row below or from two
        // runs; the later entries find it already filled and are dropped here.
        if (row[p.x] == value) continue;
        int32_t left = p.x, right = p.x;
        while (left > 0 && row[left - 1] != value) --left;
        while (right + 1 < w && row[right + 1] != value) ++right;
        std::memset(row + left, value, static_cast<size_t>(right - left + 1));
        const int64_t n = right - left + 1;
        r.count += n;
        // The sum of the run's x values as an arithmetic series. The product is always even, so
        // halving loses nothing: for left 3 and right 6 it is 4 * 9 / 2 = 18, which is 3 + 4 + 5 +
        // 6.
        r.sumX += n * (left + right) / 2;
        r.sumY += n * p.y;
        r.box[0] = std::min(r.box[0], left);
        r.box[1] = std::min(r.box[1], p.y);
        r.box[2] = std::max(r.box[2], right);
        r.box[3] = std::max(r.box[3], p.y);
        // The rows above and below over the run widened by one: diagonal neighbours join.
        const int32_t from = std::max(left - 1, 0), to = std::min(right + 1, w - 1);
        for (int32_t y : {p.y + 1, p.y - 1}) {
            if (y < 0 || y >= h) continue;
            const uint8_t* next = px + static_cast<size_t>(y) * w;
            bool inRun = false;
            for (int32_t x = from; x <= to; ++x) {
                const bool open = next[x] != value;
                // Only the first open pixel of each stretch is pushed, because the scan after the
                // pop widens it in both directions.
                if (open && !inRun) stack.push_back({x, y});
                inRun = open;
            }
        }
    }
    *out = r;
}

}  // namespace

// ---- Alignment search ---------------------------------------------------------------------------

int NearestPixelOfValue(const uint8_t* window, int32_t w, int32_t h, uint8_t value, int32_t cx, int32_t cy,
                        int32_t* ring, int32_t limit, ImagePoint* found)
{
    // From the centre of the window no pixel is farther than w / 2 + h / 2 steps, so larger rings
    // would only be walked in vain.
    limit = std::min(limit, w / 2 + h / 2 + 1);
    // Rings are diamonds of equal |dx| + |dy|. The search resumes at *ring, not one past it,
    // because the same ring may hold further pixels after the caller has painted out the one
    // found. On failure neither *ring nor *found changes.
    for (int32_t r = std::max(0, *ring); r < limit; ++r)
        for (int32_t dy = -r; dy <= r; ++dy) {
            const int32_t y = cy + dy;
            if (y < 0 || y >= h) continue;
            const int32_t rest = r - std::abs(dy);
            // At the top and bottom tips of the diamond both sides are the same pixel, so it is
            // read once.
            for (int s = 0; s < (rest == 0 ? 1 : 2); ++s) {
                const int32_t x = cx + (s == 0 ? -rest : rest);
                if (x < 0 || x >= w) continue;
                if (window[static_cast<size_t>(y) * w + x] == value) {
                    *ring = r;
                    *found = {x, y};
                    return 0;
                }
            }
        }
    return -2;
}

// Looks for a small dark core near *p, then for the light ring around it, and moves *p to the
// centre of that ring. It returns -2 when nothing fits and -5 when the sizes or the window are
// unusable; in both cases *p is unchanged, so callers can keep it as their estimate.
int FindAlignmentPattern(QrGridFitter* fitter, ImagePoint* p, double sizeX, double sizeY)
{
    const QrFitBase& b = fitter->base;
    // The negated comparisons also turn away a size that is not a number.
    if (!(sizeX > 0) || !(sizeY > 0) || sizeX > b.width || sizeY > b.height) return -5;
    // The window spans 20 modules but at least 40 pixels, and then at most a fifth of the image
    // each way. At 3 pixels a module it is 60 wide, provided the image is at least 300 wide.
    int32_t w = std::max(40, RoundAddHalf(20 * sizeX));
    int32_t h = std::max(40, RoundAddHalf(20 * sizeY));
    w = std::min(w, b.width / 5);
    h = std::min(h, b.height / 5);
    if (w <= 0 || h <= 0) return -5;
    const size_t bytes = static_cast<size_t>(w) * h;
    fitter->windowA.resize(bytes);
    fitter->windowB.resize(bytes);
    if (CopyImageWindow(fitter->windowA.data(), w, h, p->x, p->y, b.binary, b.width, b.height, b.stride, 255) != 0)
        return -5;
    // The two windows are used up separately: dark regions are painted light in windowA, light
    // regions dark in windowB. Painting one shared window would destroy the ring while the core is
    // measured.
    std::memcpy(fitter->windowB.data(), fitter->windowA.data(), bytes);
    const int32_t r1 = RoundAddHalf(b.alignmentReach * (sizeX + sizeY));
    const double l = (sizeX + sizeY) / 2;
    const int32_t r2 = RoundAddHalf(2 * l);
    int32_t ring = 0;
    while (true) {
        ImagePoint dark{};
        if (NearestPixelOfValue(fitter->windowA.data(), w, h, 0, w / 2, h / 2, &ring, r1, &dark) != 0) break;
        RegionFill core;
        // Filling the core both measures it and removes it, so each dark region is met once and
        // the loop must end.
        FillRegionWith(fitter->windowA.data(), w, h, dark.x, dark.y, 255, fitter->fillStack, &core);
        // A region wider or taller than three modules cannot be the single dark module in the
        // middle of the pattern.
        if (core.box[2] - core.box[0] + 1 > 3 * sizeX || core.box[3] - core.box[1] + 1 > 3 * sizeY) continue;
        // The mean rounded to the nearest pixel in whole numbers: 3 pixels with an x sum of 20
        // give (3 + 40) / 6 = 7, for a true mean of 6.67.
        const int32_t coreX = static_cast<int32_t>((core.count + 2 * core.sumX) / (2 * core.count));
        const int32_t coreY = static_cast<int32_t>((core.count + 2 * core.sumY) / (2 * core.count));
        // Light ring around the core.
        int32_t ring2 = 0;
        while (true) {
            ImagePoint light{};
            if (NearestPixelOfValue(fitter->windowB.data(), w, h, 255, coreX, coreY, &ring2, r2, &light) != 0) break;
            RegionFill around;
            // The light region is painted out of windowB for good, so one refused for this core is
            // not offered to later cores either.
            FillRegionWith(fitter->windowB.data(), w, h, light.x, light.y, 0, fitter->fillStack, &around);
            const int32_t bw = around.box[2] - around.box[0] + 1, bh = around.box[3] - around.box[1] + 1;
            // A perfect ring is 3 x 3 modules less its middle, so it covers 8 * l * l pixels; more
            // than half of that is asked for. With l = 4 the ring has 128 pixels and must exceed
            // 64. The box limits keep out thin slivers and open background.
            if (around.count > RoundAddHalf(4 * l * l) && bw >= sizeX && bw <= 6 * sizeX && bh >= sizeY &&
                bh <= 6 * sizeY) {
                const int64_t lc = around.count;
                // The ring's rounded mean is in window coordinates, where w / 2 and h / 2 stand
                // for the starting point; adding the offset brings it back to the image.
                p->x = static_cast<int32_t>((lc + 2 * around.sumX) / (2 * lc)) + p->x - w / 2;
                p->y = static_cast<int32_t>((lc + 2 * around.sumY) / (2 * lc)) + p->y - h / 2;
                return 0;
            }
        }
    }
    return -2;
}

// ---- Grid ---------------------------------------------------------------------------------------

int SetUpAlignmentGrid(QrGridFitter* fitter)
{
    // Version 1 has no alignment patterns and is refused here; FitAndSample handles it without a
    // grid.
    const int v = fitter->version;
    if (v < 2 || v > 40) return kQrNoVersion;
    int c[kQrMaxAlignmentCoords];
    const int n = AlignmentCoordinates(v, c);
    if (n < 2) return kQrNoVersion;
    fitter->n = n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            QrGridNode& node = fitter->Node(i, j);
            // Nodes are addressed by row and column but `module` holds x first, so the column's
            // coordinate comes first.
            node.module = {c[j], c[i]};
            node.weight = 0;
            node.placed = false;
        }
    const QrTriple& t = fitter->base.triple;
    auto corner = [&](QrGridNode& node, const QrFinder& f) {
        node.image = {f.cx, f.cy};
        node.weight = f.weight;
        node.placed = f.Valid();
    };
    // The three finder corners of the grid take the finder centres as images for now, although
    // their modules are still alignment coordinates. The later steps must change image and module
    // so that they name the same place.
    corner(fitter->Node(0, 0), t.f[1]);
    corner(fitter->Node(0, n - 1), t.f[2]);
    corner(fitter->Node(n - 1, 0), t.f[0]);
    return 0;
}

namespace {

// For versions 2 to 6, where the grid is 2 x 2 and only its lower right node is a real alignment
// pattern. It leaves four image points with matching module coordinates, from which FitAndSample
// builds the first map.
int LocateSmallVersionCorners(QrGridFitter* fitter)
{
    const QrTriple& t = fitter->base.triple;
    const QrFinder &f1 = t.f[0], &f2 = t.f[1], &f3 = t.f[2];
    // c is the spacing of the finder centres in modules and also the coordinate of the alignment
    // pattern: 18 for version 2.
    const int c = 4 * fitter->version + 10;
    const double pA = f3.Valid() ? Dist(f2, f3) / c : 0;
    const double pB = f1.Valid() ? Dist(f1, f2) / c : 0;
    QrGridNode& n01 = fitter->Node(0, 1);
    QrGridNode& n10 = fitter->Node(1, 0);
    QrGridNode& n11 = fitter->Node(1, 1);
    if (f1.Valid() && f3.Valid()) {
        // Two routes to the same module (c, c). From finder 3 at (c + 3, 3) it is 3 back and c - 3
        // down; from finder 1 at (3, c + 3) it is 3 up and c - 3 across. Under perspective the two
        // end apart, so each is tried, then the middle.
        ImagePoint e1 = Step(f2.cx, f2.cy, f1.cx, f1.cy, (c - 3) * pB,
                             Step(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, -3 * pA, Pt(f3)));
        ImagePoint e2 = Step(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, (c - 3) * pA,
                             Step(f2.cx, f2.cy, f1.cx, f1.cy, -3 * pB, Pt(f1)));
        ImagePoint p = e1;
        if (FindAlignmentPattern(fitter, &p, pA, pB) == 0) {
            n11.image = p;
            n11.weight = 1.0;
        } else if (p = e2, FindAlignmentPattern(fitter, &p, pA, pB) == 0) {
            n11.image = p;
            n11.weight = 1.0;
        } else {
            ImagePoint mid{(e1.x + e2.x) / 2, (e1.y + e2.y) / 2};
            n11.image = mid;
            // Weight 0 marks a position that was only estimated. The node stays placed, so the map
            // can still be built from it.
            n11.weight = 0;
            if (FindAlignmentPattern(fitter, &mid, pA, pB) == 0) {
                n11.image = mid;
                n11.weight = 1.0;
            }
        }
        n11.placed = true;
    } else if (f3.Valid()) {
        LineSegment q{};
        // With finder 1 missing the symbol is taken as square: the missing corner is put at right
        // angles to edge A, as far from finder 2 as finder 3 is, and one module size serves both
        // directions.
        PerpendicularSegment(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, f2.cx, f2.cy, &q);
        n10.image = Step(q.x1, q.y1, q.x2, q.y2, Dist(f2, f3), Pt(f2));
        n10.placed = true;
        ImagePoint p = Step(q.x1, q.y1, q.x2, q.y2, (c - 3) * pA,
                            Step(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, -3 * pA, Pt(f3)));
        n11.image = p;
        n11.placed = true;
        if (FindAlignmentPattern(fitter, &p, pA, pA) == 0) {
            n11.image = p;
            n11.weight = 1.0;
        }
    } else if (f1.Valid()) {
        LineSegment q{};
        // The mirrored case: the line through finders 1 and 2 gives both the direction and the
        // length.
        PerpendicularSegment(f1.cx, f1.cy, f2.cx, f2.cy, f2.cx, f2.cy, &q);
        n01.image = Step(q.x1, q.y1, q.x2, q.y2, Dist(f1, f2), Pt(f2));
        n01.placed = true;
        ImagePoint p = Step(q.x1, q.y1, q.x2, q.y2, (c - 3) * pB, Step(f2.cx, f2.cy, f1.cx, f1.cy, -3 * pB, Pt(f1)));
        n11.image = p;
        n11.placed = true;
        if (FindAlignmentPattern(fitter, &p, pB, pB) == 0) {
            n11.image = p;
            n11.weight = 1.0;
        }
    } else {
        return kQrOuterFindersEmpty;
    }
    QrGridNode& n00 = fitter->Node(0, 0);
    n00.image = Pt(f2);
    n00.placed = true;
    // Node images here are finder centres, so the modules become centre coordinates: (3, 3) and c
    // + 3 at the far ends. Keeping the alignment coordinates would shift the map by three modules
    // at those corners.
    n00.module = {3, 3};
    n01.module = {c + 3, 3};
    n10.module = {3, c + 3};
    n11.module = {c, c};
    return 0;
}

// Gives a node its first state: an estimate with weight 0, raised to 1.0 only when a pattern is
// found near it. Callers pass false for the corners beside finders, where QR symbols have no
// alignment pattern.
void Search(QrGridFitter* fitter, QrGridNode& node, double sx, double sy, bool search)
{
    node.weight = 0;
    node.placed = true;
    if (!search) return;
    ImagePoint p = node.image;
    if (FindAlignmentPattern(fitter, &p, sx, sy) == 0) {
        node.image = p;
        node.weight = 1.0;
    }
}

void SeedGridAllFinders(QrGridFitter* fitter)
{
    const QrTriple& t = fitter->base.triple;
    const QrFinder &f1 = t.f[0], &f2 = t.f[1], &f3 = t.f[2];
    const int n = fitter->n;
    const int cl = 4 * fitter->version + 10;
    const double pA = Dist(f2, f3) / cl, pB = Dist(f2, f1) / cl;
    const LineSegment& a = t.edgeA;
    // Along the first row and column the estimates are evenly spaced; under perspective the true
    // spacing drifts, so the offset at which the previous pattern was found carries to the next
    // estimate.
    ImagePoint drift{0, 0};
    for (int j = 1; j < n; ++j) {
        QrGridNode& node = fitter->Node(0, j);
        const int cj = fitter->Node(0, j).module.x;
        // From the finder centre at module 3 the node is cj - 3 modules across and 3 down, in row
        // 6. In version 7 the middle node has cj = 22, so it is 19 modules across.
        const ImagePoint even =
            Step(f2.cx, f2.cy, f1.cx, f1.cy, 3 * pB, Step(a.x1, a.y1, a.x2, a.y2, (cj - 3) * pA, Pt(f2)));
        node.image = {even.x + drift.x, even.y + drift.y};
        Search(fitter, node, pA, pB, j < n - 1);
        if (node.weight == 1.0) drift = {node.image.x - even.x, node.image.y - even.y};
    }
    drift = {0, 0};
    for (int i = 1; i < n; ++i) {
        QrGridNode& node = fitter->Node(i, 0);
        const int ci = fitter->Node(i, 0).module.y;
        const ImagePoint even =
            Step(a.x1, a.y1, a.x2, a.y2, 3 * pA, Step(f2.cx, f2.cy, f1.cx, f1.cy, (ci - 3) * pB, Pt(f2)));
        node.image = {even.x + drift.x, even.y + drift.y};
        Search(fitter, node, pA, pB, i < n - 1);
        if (node.weight == 1.0) drift = {node.image.x - even.x, node.image.y - even.y};
    }
    QrGridNode& n00 = fitter->Node(0, 0);
    // Moves the corner node from the finder centre to module (6, 6), three modules each way. It
    // must be done before the inner nodes, as Node(1, 1) builds on it.
    n00.image = Step(f2.cx, f2.cy, f1.cx, f1.cy, 3 * pB, Step(a.x1, a.y1, a.x2, a.y2, 3 * pA, Pt(f2)));
    n00.weight = 1.0;
    n00.placed = true;
    fitter->Node(0, n - 1).weight = 1.0;
    fitter->Node(n - 1, 0).weight = 1.0;
    // Row by row, each node is the fourth corner of a parallelogram on its three upper and left
    // neighbours. The order matters, because a neighbour's found position corrects the estimates
    // that follow it.
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j) {
            const ImagePoint ul = fitter->Node(i - 1, j - 1).image, ur = fitter->Node(i - 1, j).image,
                             ll = fitter->Node(i, j - 1).image;
            ImagePoint p{};
            if (IntersectLines(ll.x, ll.y, ll.x + (ur.x - ul.x), ll.y + (ur.y - ul.y), ur.x, ur.y, ur.x + (ll.x - ul.x),
                               ur.y + (ll.y - ul.y), &p) != 0)
                p = {ll.x + ur.x - ul.x, ll.y + ur.y - ul.y};
            QrGridNode& node = fitter->Node(i, j);
            node.image = p;
            Search(fitter, node, pA, pB, true);
        }
}

// One outer finder missing: the grid is walked from the corner along the present finder's side.
// `transposed` exchanges rows and columns (finder 1 missing instead of finder 3).
void SeedGridOneSide(QrGridFitter* fitter, bool transposed)
{
    const QrTriple& t = fitter->base.triple;
    const QrFinder& f2 = t.f[1];
    const QrFinder& present = transposed ? t.f[2] : t.f[0];
    const int n = fitter->n;
    const int cl = 4 * fitter->version + 10;
    const double p = Dist(f2, present) / cl;
    // N(a, b) hides the exchange: a counts along the side with the present finder, b away from it.
    auto N = [&](int a, int b) -> QrGridNode& { return transposed ? fitter->Node(b, a) : fitter->Node(a, b); };
    auto coord = [&](int k) { return fitter->Node(0, k).module.x; };
    LineSegment q{};
    if (transposed)
        PerpendicularSegment(t.edgeA.x1, t.edgeA.y1, t.edgeA.x2, t.edgeA.y2, f2.cx, f2.cy, &q);
    else
        PerpendicularSegment(present.cx, present.cy, f2.cx, f2.cy, f2.cx, f2.cy, &q);
    for (int a = 1; a < n; ++a) {
        QrGridNode& node = N(a, 0);
        node.image =
            Step(q.x1, q.y1, q.x2, q.y2, 3 * p, Step(f2.cx, f2.cy, present.cx, present.cy, (coord(a) - 3) * p, Pt(f2)));
        // The last node of this side lies beside the present finder, so it keeps its estimate.
        Search(fitter, node, p, p, a < n - 1);
    }
    QrGridNode& n00 = N(0, 0);
    n00.image = Step(f2.cx, f2.cy, present.cx, present.cy, 3 * p, Step(q.x1, q.y1, q.x2, q.y2, 3 * p, Pt(f2)));
    n00.weight = 1.0;
    n00.placed = true;
    N(n - 1, 0).weight = 1.0;
    LineSegment dir = q;
    double pr = p;
    const int c0 = coord(0);
    for (int a = 1; a < n; ++a) {
        const ImagePoint base = N(a, 0).image;
        for (int b = 1; b < n; ++b) {
            QrGridNode& node = N(a, b);
            node.image = Step(dir.x1, dir.y1, dir.x2, dir.y2, (coord(b) - c0) * pr, base);
            if (transposed)
                Search(fitter, node, p, pr, true);
            else
                Search(fitter, node, pr, p, true);
            if (node.weight == 1.0) {
                // A pattern that was found resets the direction and module size for the following
                // estimates, in this line and the next ones. Found 72 pixels away over 22 - 6 = 16
                // modules, it gives pr = 4.5.
                dir = {base.x, base.y, node.image.x, node.image.y};
                const double dd = Distance(base.x, base.y, node.image.x, node.image.y);
                if (dd > 0) pr = dd / (coord(b) - c0);
            }
        }
    }
    double pc = p;
    for (int b = 1; b < n; ++b) {
        QrGridNode& node = N(0, b);
        const ImagePoint n1 = N(1, b).image, n2 = N(2, b).image;
        node.image = Step(n2.x, n2.y, n1.x, n1.y, (coord(1) - c0) * pc, n1);
        if (transposed)
            Search(fitter, node, pc, pr, b < n - 1);
        else
            Search(fitter, node, pr, pc, b < n - 1);
        if (node.weight == 1.0) {
            const double dd = Distance(n1.x, n1.y, node.image.x, node.image.y);
            if (dd > 0) pc = dd / (coord(1) - c0);
        }
    }
}

// Four points fix a perspective map only if no three share a line. The test covers rows, columns
// and both 45-degree diagonals in module coordinates.
bool NoThreeInLine(const QrGridNode* const* set)
{
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            for (int c = b + 1; c < 4; ++c) {
                const ImagePoint &p = set[a]->module, &q = set[b]->module, &r = set[c]->module;
                if ((p.x == q.x && q.x == r.x) || (p.y == q.y && q.y == r.y) ||
                    (p.x + p.y == q.x + q.y && q.x + q.y == r.x + r.y) ||
                    (p.x - p.y == q.x - q.y && q.x - q.y == r.x - r.y))
                    return false;
            }
    return true;
}

bool PredictByPerspective(QrGridNode& node, const std::vector<const QrGridNode*>& known)
{
    const size_t k = known.size();
    for (size_t a = 0; a < k; ++a)
        for (size_t b = a + 1; b < k; ++b)
            for (size_t c = b + 1; c < k; ++c)
                for (size_t d = c + 1; d < k; ++d) {
                    const QrGridNode* set[4] = {known[a], known[b], known[c], known[d]};
                    // The first usable four decide, so the order of `known` is an order of
                    // preference. If their map fails, no other four are tried and the node is left
                    // as it was.
                    if (!NoThreeInLine(set)) continue;
                    QuadCorners img{}, grid{};
                    for (int i = 0; i < 4; ++i) {
                        img.p[i] = set[i]->image;
                        grid.p[i] = set[i]->module;
                    }
                    ImagePoint out{};
                    if (MapPointPerspective(img, grid, node.module.x, node.module.y, &out) != 0) return false;
                    node.image = out;
                    return true;
                }
    return false;
}

bool PredictNode(QrGridFitter* fitter, int i, int j)
{
    const int n = fitter->n;
    // Indices outside the grid count as unknown, so the neighbour lists below may run over the
    // edge.
    auto known = [&](int a, int b) { return a >= 0 && b >= 0 && a < n && b < n && fitter->Node(a, b).weight != 0; };
    QrGridNode& node = fitter->Node(i, j);
    std::vector<const QrGridNode*> list;
    const bool border = i == 0 || j == 0 || i == n - 1 || j == n - 1;
    if (!border) {
        for (int a = i - 1; a <= i + 1; ++a)
            for (int b = j - 1; b <= j + 1; ++b)
                if (!(a == i && b == j) && known(a, b)) list.push_back(&fitter->Node(a, b));
        if (list.size() < 4) return false;
        ImagePoint p{};
        // Perspective keeps straight lines straight, so the node lies where the line through its
        // left and right neighbours crosses the one through its upper and lower neighbours. The
        // diagonals are the second choice and a full perspective map the last.
        if (known(i, j - 1) && known(i, j + 1) && known(i - 1, j) && known(i + 1, j)) {
            const ImagePoint l = fitter->Node(i, j - 1).image, r = fitter->Node(i, j + 1).image,
                             u = fitter->Node(i - 1, j).image, d = fitter->Node(i + 1, j).image;
            if (IntersectLines(l.x, l.y, r.x, r.y, u.x, u.y, d.x, d.y, &p) == 0) {
                node.image = p;
                return true;
            }
        }
        if (known(i - 1, j - 1) && known(i + 1, j + 1) && known(i - 1, j + 1) && known(i + 1, j - 1)) {
            const ImagePoint a = fitter->Node(i - 1, j - 1).image, b = fitter->Node(i + 1, j + 1).image,
                             c = fitter->Node(i - 1, j + 1).image, d = fitter->Node(i + 1, j - 1).image;
            if (IntersectLines(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &p) == 0) {
                node.image = p;
                return true;
            }
        }
        return PredictByPerspective(node, list);
    }
    int cand[5][2];
    // A corner has only three direct neighbours, too few for a map, so nodes two steps away are
    // added. Five candidates are listed and at least four must be known.
    if (i == n - 1 && j == n - 1) {
        const int c[5][2] = {{n - 1, n - 3}, {n - 2, n - 2}, {n - 3, n - 1}, {n - 1, n - 2}, {n - 2, n - 1}};
        std::memcpy(cand, c, sizeof cand);
    } else if (i == 0 && j == n - 1) {
        const int c[5][2] = {{0, n - 3}, {1, n - 2}, {2, n - 1}, {0, n - 2}, {1, n - 1}};
        std::memcpy(cand, c, sizeof cand);
    } else if (i == n - 1 && j == 0) {
        const int c[5][2] = {{n - 3, 0}, {n - 2, 1}, {n - 1, 2}, {n - 2, 0}, {n - 1, 1}};
        std::memcpy(cand, c, sizeof cand);
    } else if (i == 0 || i == n - 1) {
        // For other border nodes, `in` is the next row inward: the candidates are the two
        // neighbours on the border and the three on that inner row.
        const int in = i == 0 ? 1 : n - 2;
        const int c[5][2] = {{i, j - 1}, {i, j + 1}, {in, j - 1}, {in, j}, {in, j + 1}};
        std::memcpy(cand, c, sizeof cand);
    } else if (j == 0 || j == n - 1) {
        const int in = j == 0 ? 1 : n - 2;
        const int c[5][2] = {{i - 1, j}, {i + 1, j}, {i - 1, in}, {i, in}, {i + 1, in}};
        std::memcpy(cand, c, sizeof cand);
    } else {
        return false;
    }
    for (auto& c : cand)
        if (known(c[0], c[1])) list.push_back(&fitter->Node(c[0], c[1]));
    if (list.size() < 4) return false;
    return PredictByPerspective(node, list);
}

}  // namespace

// Fixes the finder corners and then fills in every node it can predict from known ones. Nodes that
// stay out of reach keep weight 0, and the result is still 0.
int CompleteAlignmentGrid(QrGridFitter* fitter)
{
    const QrTriple& t = fitter->base.triple;
    const int n = fitter->n;
    const int v = fitter->version;
    QrGridNode& n00 = fitter->Node(0, 0);
    // The corners return from their estimated alignment places to the measured finder centres, and
    // the modules change with them: for version 7, finder 3 is at (41, 3), while the alignment
    // place there is (38, 6).
    n00.image = Pt(t.f[1]);
    n00.weight = 1.0;
    n00.placed = true;
    n00.module = {3, 3};
    QrGridNode& n0n = fitter->Node(0, n - 1);
    if (t.f[2].Valid()) {
        n0n.image = Pt(t.f[2]);
        n0n.weight = 1.0;
        n0n.placed = true;
        n0n.module = {4 * v + 13, 3};
    } else {
        // Without its finder the corner goes back to its alignment coordinate and to weight 0, so
        // that the loop below predicts it.
        n0n.weight = 0;
        n0n.module = {4 * v + 10, 6};
    }
    QrGridNode& nn0 = fitter->Node(n - 1, 0);
    if (t.f[0].Valid()) {
        nn0.image = Pt(t.f[0]);
        nn0.weight = 1.0;
        nn0.placed = true;
        nn0.module = {3, 4 * v + 13};
    } else {
        nn0.weight = 0;
        nn0.module = {6, 4 * v + 10};
    }
    int known = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (fitter->Node(i, j).weight != 0) ++known;
    // A perspective map needs four pairs of points, so with fewer nothing can be predicted.
    if (known < 4) return kQrGridIncomplete;
    bool added = true;
    // Nodes predicted in one pass serve as known ones at once and in later passes, so the filling
    // spreads inward from the known nodes. A pass that adds nothing ends it; otherwise the number
    // of unknown nodes falls each time.
    while (added) {
        added = false;
        for (int i = 0; i < n; ++i) {
            // Large grids under perspective take a while: the budget is looked at row by row.
            if (fitter->base.deadline && fitter->base.deadline->Expired()) return kQrTimeUp;
            for (int j = 0; j < n; ++j) {
                QrGridNode& node = fitter->Node(i, j);
                if (node.weight != 0) continue;
                if (PredictNode(fitter, i, j)) {
                    node.weight = 1.0;
                    node.placed = true;
                    added = true;
                }
            }
        }
    }
    return 0;
}

namespace {

// The maps through the two estimates of the outer corner, appended to matrices.
void OfferOuterCorners(const QrGridFitter& fitter, int version, std::vector<QrModules>* matrices)
{
    ImagePoint c[2];
    if (EstimateOuterCorners(fitter.base, c) != 0) return;
    const int d = QrSymbolSize(version);
    for (const ImagePoint& p : c) {
        QrModules m(static_cast<size_t>(d) * d, 0);
        // Each estimate stands alone: one that cannot be sampled is left out and the other is
        // still offered.
        if (SampleThroughOuterCorner(fitter, p, version, m.data()) == 0) matrices->push_back(std::move(m));
    }
}

}  // namespace

int FitAndSample(QrGridFitter* fitter, int version, std::vector<QrModules>* matrices)
{
    // Matrices of an earlier trial are dropped first, so on any failure the list holds nothing
    // from before.
    matrices->clear();
    if (version <= 0 || version > 40) return kQrNoVersion;
    fitter->version = version;
    const QrTriple& t = fitter->base.triple;
    if (!t.f[1].Valid()) return kQrCornerEmpty;
    const int d = QrSymbolSize(version);
    QrModules m(static_cast<size_t>(d) * d, 0);
    if (version == 1) {
        if (!t.f[0].Valid() || !t.f[2].Valid()) return kQrOuterFindersEmpty;
        // The matrix is copied into the list, not moved, because the second mode writes into the
        // same buffer.
        for (int mode : {2, 1})
            if (SampleVersion1Edges(*fitter, mode, m.data()) == 0) matrices->push_back(m);
        OfferOuterCorners(*fitter, 1, matrices);
        return matrices->empty() ? kQrTrialFailed : 0;
    }
    if (!t.f[0].Valid() && !t.f[2].Valid()) return kQrOuterFindersEmpty;
    int rc = SetUpAlignmentGrid(fitter);
    if (rc != 0) return rc;
    if (version <= 6) {
        rc = LocateSmallVersionCorners(fitter);
        if (rc != 0) return rc;
        // The corners go round the quadrilateral: upper left, upper right, lower right, lower
        // left.
        fitter->firstMap = {
            {fitter->Node(0, 0).image, fitter->Node(0, 1).image, fitter->Node(1, 1).image, fitter->Node(1, 0).image}};
        fitter->firstMapSet = true;
        // A failure here is not final, as the outer corner estimates below may still give a
        // matrix.
        if (SampleModules(fitter, m.data()) == 0) matrices->push_back(m);
        // When time runs out, a matrix already sampled still counts as success.
        if (fitter->base.deadline && fitter->base.deadline->Expired()) return matrices->empty() ? kQrTimeUp : 0;
        // Puts the alignment coordinates and finder images back into the nodes that
        // LocateSmallVersionCorners changed, before the fitter is handed on. The same call
        // succeeded above for this version, so its code is not looked at.
        SetUpAlignmentGrid(fitter);
        OfferOuterCorners(*fitter, version, matrices);
        return matrices->empty() ? kQrTrialFailed : 0;
    }
    // From version 7 up one outer finder is enough, and the check above has made sure of it. The
    // seeding must come before CompleteAlignmentGrid, which predicts only from nodes with weight.
    if (!t.f[2].Valid())
        SeedGridOneSide(fitter, false);
    else if (!t.f[0].Valid())
        SeedGridOneSide(fitter, true);
    else
        SeedGridAllFinders(fitter);
    rc = CompleteAlignmentGrid(fitter);
    if (rc != 0) return rc;
    rc = SampleModules(fitter, m.data());
    if (rc != 0) return rc;
    matrices->push_back(std::move(m));
    return 0;
}

}  // namespace pyxora
