#include "hanxin/hx_small_finders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace pyxora {
namespace {

constexpr int kDirections = kSmallFinderRays;
constexpr double kRayStep = 0.5;
constexpr int kRingLight = 14;
constexpr double kSquareSpread = 1.3;

struct Region {
    double cx = 0, cy = 0;
    double spread = 0;  // sum of the squared distances of its pixels from the centroid
    int32_t area = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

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

// The dark 4-connected region at (x, y); marks its pixels in `seen`.
Region FillRegion(const HxImage& image, int32_t x, int32_t y, std::vector<uint8_t>& seen,
                  std::vector<ImagePoint>& stack)
{
    const size_t w = size_t(image.width);
    Region r;
    r.x0 = r.x1 = x;
    r.y0 = r.y1 = y;
    double sx = 0, sy = 0, sxx = 0;
    stack.assign(1, ImagePoint{x, y});
    seen[size_t(y) * w + size_t(x)] = 1;
    while (!stack.empty()) {
        const ImagePoint p = stack.back();
        stack.pop_back();
        ++r.area;
        sx += p.x;
        sy += p.y;
        sxx += double(p.x) * p.x + double(p.y) * p.y;
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y), r.x1 = std::max(r.x1, p.x), r.y1 = std::max(r.y1, p.y);
        const ImagePoint next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const ImagePoint& q : next) {
            if (!image.Inside(q)) continue;
            uint8_t& s = seen[size_t(q.y) * w + size_t(q.x)];
            if (s || !image.Dark(q.x, q.y)) continue;
            s = 1;
            stack.push_back(q);
        }
    }
    r.cx = sx / r.area;
    r.cy = sy / r.area;
    r.spread = sxx - r.area * (r.cx * r.cx + r.cy * r.cy);
    return r;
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
    std::vector<uint8_t> seen;
    std::vector<ImagePoint> stack;
    try {
        seen.assign(size_t(image.width) * size_t(image.height), 0);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    struct Found {
        ImagePoint centre;
        int arc;
    };
    std::vector<Found> found;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + size_t(y) * size_t(image.stride);
        for (int32_t x = 0; x < image.width; ++x) {
            const void* next = std::memchr(row + x, kHxDark, size_t(image.width - x));
            if (next == nullptr) break;
            x = int32_t(static_cast<const uint8_t*>(next) - row);
            if (seen[size_t(y) * size_t(image.width) + size_t(x)]) continue;
            const Region r = FillRegion(image, x, y, seen, stack);
            if (r.area < kHxSmallSquareMin || r.area > kHxSmallSquareMax) continue;
            const int32_t bw = r.x1 - r.x0 + 1, bh = r.y1 - r.y0 + 1;
            if (bw < 3 || bh < 3 || bw > 2 * bh || bh > 2 * bw || 20 * r.area < 9 * bw * bh) continue;
            // A solid square of area A at any turn spreads A * A / 6 (plus A / 6 for the pixels' own
            // size); hollow or long shapes such as letters spread more.
            const double a = r.area;
            if (r.spread > kSquareSpread * (a * a + a) / 6.0) continue;
            const double module = std::sqrt(r.area / 9.0);
            const ImagePoint c{RoundAddHalf(r.cx), RoundAddHalf(r.cy)};
            if (!image.Dark(c.x, c.y)) continue;
            bool near = false;
            const ImagePoint* have = GrowArrayItems<ImagePoint>(*centres);
            for (size_t i = 0; i < centres->count && !near; ++i)
                near = std::hypot(have[i].x - r.cx, have[i].y - r.cy) < 2.0 * module;
            if (near) continue;
            const int arc = SmallFinderArc(image, r.cx, r.cy, module);
            if (arc > 0) found.push_back({c, arc});
        }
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
