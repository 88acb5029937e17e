#include "hanxin/hx_small_finders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace pyxora {
namespace {

constexpr int kDirections = kHxSmallFinderRays;
constexpr double kRayStep = 0.5;
constexpr int kRingLight = 14;
constexpr double kSquareSpread = 1.3;

// The profile along one ray: a dark run from the centre (the half square), four runs of one module
// each, then light. `module` bounds the length of a module along the ray (up to the diagonal's
// stretch).
bool RayProfile(const HxImage& image, double cx, double cy, double angle, double module)
{
    const double dx = std::cos(angle), dy = std::sin(angle);
    const int steps = int(std::ceil((10.0 * module + 2.0) / kRayStep));
    const int32_t longest = int32_t(2.5 * module / kRayStep) + 2;  // no run of the profile is longer
    int32_t runs[6] = {0, 0, 0, 0, 0, 0};
    int run = 0;
    bool dark = true;
    for (int k = 0; k < steps && run < 6; ++k) {
        const double t = k * kRayStep;
        const bool d = image.Dark(int32_t(std::floor(cx + t * dx + 0.5)), int32_t(std::floor(cy + t * dy + 0.5)));
        if (d != dark) {
            if (k == 0) return false;  // the centre must lie on the square
            ++run;
            dark = d;
            if (run == 6) break;
        }
        if (++runs[run] > longest && run < 5) return false;
    }
    if (run < 5) return false;  // the ray ended before the pattern's outer line ended
    const double perModule = (runs[1] + runs[2] + runs[3] + runs[4]) / 4.0;
    if (perModule < 0.7 * module / kRayStep || perModule > 1.414 * 1.3 * module / kRayStep) return false;
    const double half = runs[0] / 1.5;
    if (half < 0.5 * perModule || half > 1.6 * perModule) return false;
    for (int r = 1; r <= 4; ++r) {
        if (runs[r] < 0.45 * perModule || runs[r] > 1.75 * perModule) return false;
    }
    return runs[5] >= 0.4 * perModule;
}

// The dark 4-connected regions of an image, gathered run by run: every dark run of a row starts a
// region of its own and joins those of the runs it touches in the row above (a union-find over the
// runs). The sums are kept exactly in integers.
class RegionRuns {
public:
    struct Sums {
        int64_t area = 0, sx = 0, sy = 0, sxx = 0;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    // Adds the run [x0, x1) of row y to the region of `label`, or to a region of its own when `label`
    // is negative; returns the label of the region's root.
    int32_t Add(int32_t x0, int32_t x1, int32_t y, int32_t label)
    {
        Sums r;
        const int64_t n = x1 - x0, first = x0, last = x1 - 1;
        r.area = n;
        r.sx = (first + last) * n / 2;
        r.sy = int64_t(y) * n;
        // Sum of x * x over [first, last], plus y * y for each pixel.
        auto squares = [](int64_t k) { return k * (k + 1) * (2 * k + 1) / 6; };
        r.sxx = squares(last) - (first > 0 ? squares(first - 1) : 0) + int64_t(y) * y * n;
        r.x0 = x0, r.x1 = x1 - 1, r.y0 = r.y1 = y;
        if (label >= 0) {
            label = Root(label);
            Merge(&sums_[size_t(label)], r);
            return label;
        }
        parent_.push_back(int32_t(sums_.size()));
        sums_.push_back(r);
        return int32_t(sums_.size() - 1);
    }

    int32_t Root(int32_t label)
    {
        while (parent_[size_t(label)] != label) {
            parent_[size_t(label)] = parent_[size_t(parent_[size_t(label)])];
            label = parent_[size_t(label)];
        }
        return label;
    }

    // Joins two regions; the earlier label stays the root, so roots keep the raster order of their
    // first pixels.
    void Join(int32_t a, int32_t b)
    {
        a = Root(a), b = Root(b);
        if (a == b) return;
        if (b < a) std::swap(a, b);
        parent_[size_t(b)] = a;
        Sums& r = sums_[size_t(a)];
        const Sums& o = sums_[size_t(b)];
        r.area += o.area, r.sx += o.sx, r.sy += o.sy, r.sxx += o.sxx;
        r.x0 = std::min(r.x0, o.x0), r.y0 = std::min(r.y0, o.y0), r.x1 = std::max(r.x1, o.x1),
        r.y1 = std::max(r.y1, o.y1);
    }

    size_t size() const { return sums_.size(); }
    bool IsRoot(size_t label) const { return parent_[label] == int32_t(label); }
    const Sums& At(size_t label) const { return sums_[label]; }

private:
    static void Merge(Sums* r, const Sums& o)
    {
        r->area += o.area, r->sx += o.sx, r->sy += o.sy, r->sxx += o.sxx;
        r->x0 = std::min(r->x0, o.x0), r->y0 = std::min(r->y0, o.y0);
        r->x1 = std::max(r->x1, o.x1), r->y1 = std::max(r->y1, o.y1);
    }

    std::vector<int32_t> parent_;
    std::vector<Sums> sums_;
};

struct Run {
    int32_t x0, x1;  // [x0, x1)
    int32_t label;
};

// Labels every dark region of the image. A run that continues one region above takes its label; only
// a run that touches nothing above starts a region.
void GatherRegions(const HxImage& image, RegionRuns* regions)
{
    std::vector<Run> above, here;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + size_t(y) * size_t(image.stride);
        here.clear();
        size_t i = 0;
        for (int32_t x = 0; x < image.width;) {
            const void* next = std::memchr(row + x, kHxDark, size_t(image.width - x));
            if (next == nullptr) break;
            const int32_t x0 = int32_t(static_cast<const uint8_t*>(next) - row);
            x = x0;
            while (x < image.width && row[x] == kHxDark) ++x;
            // Runs of neighbouring rows touch when their spans overlap.
            while (i < above.size() && above[i].x1 <= x0) ++i;
            const bool touches = i < above.size() && above[i].x0 < x;
            const int32_t label = regions->Add(x0, x, y, touches ? above[i].label : -1);
            for (size_t j = i + 1; touches && j < above.size() && above[j].x0 < x; ++j)
                regions->Join(above[j].label, label);
            here.push_back({x0, x, label});
        }
        std::swap(above, here);
    }
}

}  // namespace

int SmallFinderArc(const HxImage& image, double cx, double cy, double module)
{
    // The square stands in a light ring: its own separator on two sides, the first light run of the
    // L on the others. Few shapes that are not corner patterns pass this test of 16 points.
    int light = 0;
    for (int j = 0; j < 16; ++j) {
        const double a = j * (M_PI / 8), r = 2.2 * module;
        light +=
            image.Dark(int32_t(std::floor(cx + r * std::cos(a) + 0.5)), int32_t(std::floor(cy + r * std::sin(a) + 0.5)))
                ? 0
                : 1;
    }
    if (light < kRingLight) return 0;
    // A pattern's profile holds over a quarter turn and more, so every other ray is asked first.
    bool pass[kDirections] = {};
    int even = 0;
    for (int j = 0; j < kDirections; j += 2) {
        pass[j] = RayProfile(image, cx, cy, j * (2.0 * M_PI / kDirections), module);
        even += pass[j] ? 1 : 0;
    }
    if (even < 3) return 0;
    for (int j = 1; j < kDirections; j += 2)
        pass[j] = RayProfile(image, cx, cy, j * (2.0 * M_PI / kDirections), module);
    // Two rays a quarter turn apart and the one between them must pass (the arms and the corner of
    // the L); the arc then measures how clearly.
    bool quarter = false;
    for (int j = 0; j < kDirections && !quarter; ++j) {
        quarter =
            pass[j] && pass[(j + 4) % kDirections] && (pass[(j + 7) % kDirections] || pass[(j + 8) % kDirections]);
    }
    if (!quarter) return 0;
    int longest = 0;
    for (int j = 0; j < kDirections; ++j) {
        int run = 0;
        while (run < kDirections && pass[(j + run) % kDirections]) ++run;
        longest = std::max(longest, run);
    }
    return longest;
}

bool SmallFinderProfile(const HxImage& image, double cx, double cy, double module)
{
    return SmallFinderArc(image, cx, cy, module) > 0;
}

int CollectSmallFinderCentres(const HxImage& image, GrowArray* centres)
{
    if (image.pixels == nullptr || centres == nullptr || image.width <= 0 || image.height <= 0) return 0;
    struct Found {
        ImagePoint centre;
        int arc;
    };
    std::vector<Found> found;
    RegionRuns regions;
    try {
        GatherRegions(image, &regions);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    for (size_t label = 0; label < regions.size(); ++label) {
        if (!regions.IsRoot(label)) continue;
        const RegionRuns::Sums& r = regions.At(label);
        if (r.area < kHxSmallSquareMin || r.area > kHxSmallSquareMax) continue;
        const int32_t bw = r.x1 - r.x0 + 1, bh = r.y1 - r.y0 + 1;
        if (bw < 3 || bh < 3 || bw > 2 * bh || bh > 2 * bw || 20 * r.area < 9 * int64_t(bw) * bh) continue;
        // A solid square of area A at any turn spreads A * A / 6 (plus A / 6 for the pixels' own
        // size) about its centroid; hollow or long shapes such as letters spread more.
        const double a = double(r.area), cx = r.sx / a, cy = r.sy / a;
        const double spread = double(r.sxx) - a * (cx * cx + cy * cy);
        if (spread > kSquareSpread * (a * a + a) / 6.0) continue;
        const double module = std::sqrt(a / 9.0);
        const ImagePoint c{RoundAddHalf(cx), RoundAddHalf(cy)};
        if (!image.Dark(c.x, c.y)) continue;
        bool near = false;
        const ImagePoint* have = GrowArrayItems<ImagePoint>(*centres);
        for (size_t i = 0; i < centres->count && !near; ++i)
            near = std::hypot(have[i].x - cx, have[i].y - cy) < 2.0 * module;
        if (near) continue;
        const int arc = SmallFinderArc(image, cx, cy, module);
        if (arc > 0) found.push_back({c, arc});
    }
    // The widest arcs first: the squares of data modules that pass show narrower ones.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.arc > b.arc; });
    int added = 0;
    for (const Found& f : found) {
        if (centres->count >= size_t(kHxMaxFinderCentres)) break;
        if (!GrowArrayAppend(centres, &f.centre)) return -4;
        ++added;
    }
    return added;
}

}  // namespace pyxora
