#include "hanxin/hx_small_finders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pyxora {
namespace {

constexpr int kDirections = kHxSmallFinderRays;
constexpr double kRayStep = 0.5;
constexpr int kRingLight = 14;
constexpr double kSquareSpread = 1.3;

// Directions of a turn in `count` equal steps, worked out once.
template<int count>
struct Turn {
    double cos[count], sin[count];
    Turn()
    {
        for (int j = 0; j < count; ++j) {
            const double a = j * (2.0 * M_PI / count);
            cos[j] = std::cos(a), sin[j] = std::sin(a);
        }
    }
};

// The pixel nearest to v: floor(v + 0.5), exactly, for the coordinates of a frame.
inline int32_t Nearest(double v)
{
    const double w = v + 0.5;
    const int32_t i = int32_t(w);
    return w < double(i) ? i - 1 : i;
}

// The pattern's runs along a ray: the half square (runs[0]) and the four lines of one module
// (runs[1..4]), in steps; gives the steps per module.
bool PatternRuns(const int32_t* runs, double module, double* perModule)
{
    *perModule = (runs[1] + runs[2] + runs[3] + runs[4]) / 4.0;
    if (*perModule < 0.7 * module / kRayStep || *perModule > 1.414 * 1.3 * module / kRayStep) return false;
    const double half = runs[0] / 1.5;
    if (half < 0.5 * *perModule || half > 1.6 * *perModule) return false;
    for (int r = 1; r <= 4; ++r) {
        if (runs[r] < 0.45 * *perModule || runs[r] > 1.75 * *perModule) return false;
    }
    return true;
}

// The profile along one ray (direction (dx, dy)): a dark run from the centre (the half square), four
// runs of one module each, then light. `module` bounds the length of a module along the ray (up to the
// diagonal's stretch). The pattern's runs are measured as soon as the light beyond them begins, and
// the ray stops once that light is long enough.
bool RayProfile(const HxImage& image, double cx, double cy, double dx, double dy, double module)
{
    const int steps = int(std::ceil((10.0 * module + 2.0) / kRayStep));
    const int32_t longest = int32_t(2.5 * module / kRayStep) + 2;  // no run of the profile is longer
    int32_t runs[6] = {0, 0, 0, 0, 0, 0};
    int run = 0;
    bool dark = true;
    double perModule = 0;
    // The pixels a ray reads lie between its first and its last: when both are inside the image, so is
    // every one.
    const double last = (steps - 1) * kRayStep;
    const bool inside = image.Inside(Nearest(cx + 0.0 * dx), Nearest(cy + 0.0 * dy)) &&
                        image.Inside(Nearest(cx + last * dx), Nearest(cy + last * dy));
    for (int k = 0; k < steps; ++k) {
        const double t = k * kRayStep;
        const int32_t x = Nearest(cx + t * dx), y = Nearest(cy + t * dy);
        const bool d =
            inside ? image.pixels[size_t(y) * size_t(image.stride) + size_t(x)] == kHxDark : image.Dark(x, y);
        if (d != dark) {
            if (k == 0) return false;  // the centre must lie on the square
            ++run;
            dark = d;
            if (run == 6) break;
            if (run == 5 && !PatternRuns(runs, module, &perModule)) return false;
        }
        if (++runs[run] > longest && run < 5) return false;
        if (run == 5 && runs[5] >= 0.4 * perModule) return true;
    }
    if (run < 5) return false;  // the ray ended before the pattern's outer line ended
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

    // Starts a frame of `width` columns; the buffers stay for the next frame.
    void Reset(int32_t width)
    {
        parent_.clear();
        sums_.clear();
        if (squares_.size() != size_t(width) + 1) {
            squares_.resize(size_t(width) + 1);
            int64_t sum = 0;
            for (int32_t x = 0; x <= width; ++x) {
                squares_[size_t(x)] = sum;
                sum += int64_t(x) * x;
            }
        }
    }

    // Adds the run [x0, x1) of row y to the region of `label`, or to a region of its own when `label`
    // is negative; returns the label of the region's root.
    int32_t Add(int32_t x0, int32_t x1, int32_t y, int32_t label)
    {
        Sums r;
        const int64_t n = x1 - x0;
        r.area = n;
        r.sx = (int64_t(x0) + x1 - 1) * n / 2;
        r.sy = int64_t(y) * n;
        // Sum of x * x over the run, plus y * y for each pixel.
        r.sxx = squares_[size_t(x1)] - squares_[size_t(x0)] + int64_t(y) * y * n;
        r.x0 = x0, r.x1 = x1 - 1, r.y0 = r.y1 = y;
        if (label >= 0) {
            // Rows come in order: the run cannot lie above the region's first row or below its last.
            label = Root(label);
            Sums& m = sums_[size_t(label)];
            m.area += r.area, m.sx += r.sx, m.sy += r.sy, m.sxx += r.sxx;
            m.x0 = std::min(m.x0, r.x0), m.x1 = std::max(m.x1, r.x1), m.y1 = y;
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
    // Bytes the region buffers hold, used or kept.
    size_t Bytes() const { return parent_.capacity() * sizeof(int32_t) + sums_.capacity() * sizeof(Sums); }
    bool IsRoot(size_t label) const { return parent_[label] == int32_t(label); }
    const Sums& At(size_t label) const { return sums_[label]; }

private:
    std::vector<int32_t> parent_;
    std::vector<Sums> sums_;
    std::vector<int64_t> squares_;  // squares_[x]: the sum of k * k for k < x
};

struct Run {
    int32_t x0, x1;  // [x0, x1)
    int32_t label;
};

// One row as a bit set of its dark pixels (bit x % 64 of word x / 64), sixteen pixels at a time
// where the processor compares them together.
void DarkBits(const uint8_t* row, int32_t width, uint64_t* bits)
{
    std::memset(bits, 0, sizeof(uint64_t) * size_t((width + 63) / 64));
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i dark = _mm_set1_epi8(char(kHxDark));
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const uint64_t m = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dark)));
        bits[x / 64] |= m << (x % 64);
    }
#endif
    for (; x < width; ++x) {
        if (row[x] == kHxDark) bits[x / 64] |= uint64_t(1) << (x % 64);
    }
}

// The first column at or after `from` whose bit is set (`set`) or clear; `width` when there is none.
int32_t NextBit(const uint64_t* bits, int32_t width, int32_t from, bool set)
{
    if (from >= width) return width;
    const int32_t words = (width + 63) / 64;
    int32_t w = from / 64;
    uint64_t word = (set ? bits[w] : ~bits[w]) & (~uint64_t(0) << (from % 64));
    while (word == 0) {
        if (++w >= words) return width;
        word = set ? bits[w] : ~bits[w];
    }
    return std::min(width, w * 64 + std::countr_zero(word));
}

// Rows of the region search, and squares whose rays are followed, between two questions to `stop`.
constexpr int32_t kRowsPerStopCheck = 16;
constexpr int kSquaresPerStopCheck = 16;

// Labels every dark region of the image. A run that continues one region above takes its label; only
// a run that touches nothing above starts a region. False when `stop` ended it.
bool GatherRegions(const HxImage& image, RegionRuns* regions, std::vector<Run>* aboveRuns, std::vector<Run>* hereRuns,
                   std::vector<uint64_t>* bits, bool (*stop)(void*), void* context)
{
    // A row holds at most one dark run in every two pixels.
    const size_t most = size_t(image.width) / 2 + 1;
    bits->resize(size_t((image.width + 63) / 64));
    aboveRuns->resize(most);
    hereRuns->resize(most);
    Run* above = aboveRuns->data();
    Run* here = hereRuns->data();
    size_t aboveCount = 0;
    regions->Reset(image.width);
    for (int32_t y = 0; y < image.height; ++y) {
        if (stop != nullptr && y % kRowsPerStopCheck == 0 && stop(context)) return false;
        const uint8_t* row = image.pixels + size_t(y) * size_t(image.stride);
        DarkBits(row, image.width, bits->data());
        size_t hereCount = 0, i = 0;
        for (int32_t x = 0; x < image.width;) {
            const int32_t x0 = NextBit(bits->data(), image.width, x, true);
            if (x0 >= image.width) break;
            x = NextBit(bits->data(), image.width, x0, false);
            // Runs of neighbouring rows touch when their spans overlap.
            while (i < aboveCount && above[i].x1 <= x0) ++i;
            const bool touches = i < aboveCount && above[i].x0 < x;
            const int32_t label = regions->Add(x0, x, y, touches ? above[i].label : -1);
            for (size_t j = i + 1; touches && j < aboveCount && above[j].x0 < x; ++j)
                regions->Join(above[j].label, label);
            here[hereCount++] = {x0, x, label};
        }
        std::swap(above, here);
        aboveCount = hereCount;
    }
    return true;
}

// The buffers of the region search, kept from frame to frame on each thread.
struct RegionScratch {
    RegionRuns regions;
    std::vector<Run> above, here;
    std::vector<uint64_t> bits;
};

// Region buffers grown past this by a frame of very many dark regions (a checkerboard at full HD
// takes tens of megabytes) are given back once that frame is done.
constexpr size_t kKeptRegionBytes = size_t(8) << 20;

// Gives the thread's region buffers back when they outgrew kKeptRegionBytes, on every way out of
// the search.
struct KeepRegionScratchSmall {
    RegionScratch& scratch;
    ~KeepRegionScratchSmall()
    {
        if (scratch.regions.Bytes() > kKeptRegionBytes) scratch = RegionScratch{};
    }
};

}  // namespace

int SmallFinderArc(const HxImage& image, double cx, double cy, double module)
{
    // The square stands in a light ring: its own separator on two sides, the first light run of the
    // L on the others. Few shapes that are not corner patterns pass this test of 16 points.
    static const Turn<16> ring;
    static const Turn<kDirections> rays;
    int light = 0;
    for (int j = 0; j < 16; ++j) {
        const double r = 2.2 * module;
        light += image.Dark(Nearest(cx + r * ring.cos[j]), Nearest(cy + r * ring.sin[j])) ? 0 : 1;
    }
    if (light < kRingLight) return 0;
    // A pattern's profile holds over a quarter turn and more, so every other ray is asked first.
    bool pass[kDirections] = {};
    int even = 0;
    for (int j = 0; j < kDirections; j += 2) {
        if (even + (kDirections - j) / 2 < 3) return 0;  // too few rays left to pass
        pass[j] = RayProfile(image, cx, cy, rays.cos[j], rays.sin[j], module);
        even += pass[j] ? 1 : 0;
    }
    if (even < 3) return 0;
    for (int j = 1; j < kDirections; j += 2) pass[j] = RayProfile(image, cx, cy, rays.cos[j], rays.sin[j], module);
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

int CollectSmallFinderCentres(const HxImage& image, GrowArray* centres, bool (*stop)(void* context), void* context)
{
    if (image.pixels == nullptr || centres == nullptr || image.width <= 0 || image.height <= 0) return 0;
    struct Found {
        ImagePoint centre;
        int arc;
    };
    std::vector<Found> found;
    thread_local RegionScratch scratch;
    const KeepRegionScratchSmall keepSmall{scratch};
    RegionRuns& regions = scratch.regions;
    try {
        if (!GatherRegions(image, &regions, &scratch.above, &scratch.here, &scratch.bits, stop, context)) return -2;
    } catch (const std::bad_alloc&) {
        return -4;
    }
    int followed = 0;  // squares whose rays were followed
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
        if (stop != nullptr && ++followed % kSquaresPerStopCheck == 0 && stop(context)) return -2;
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
