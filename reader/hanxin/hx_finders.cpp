/*
 * Finds finder patterns in a binarised image and turns groups of their centres into symbol
 * candidates. The scanner walks rows and then columns for a run pattern of one wide and four thin
 * runs, confirms a match along a diagonal, and marks it in a copy of the image. Filling the dark
 * regions around those marks gives the centres. The builder takes these centres, drops those on
 * light pixels, and tries them in fours, then threes, then pairs, measuring run profiles outward
 * from the squares to place the edges and estimate the module size. It shares its sample buffers
 * and per-centre caches between measurements, so a builder serves one build at a time.
 */
#include "hanxin/hx_finders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "decode/lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pyxora {
namespace {

inline int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// Tells whether six borders enclose a 1:1:1:1:3 pattern (1), a 3:1:1:1:1 pattern (2) or neither
// (0). The pattern is 7 modules long, so with widths scaled by 14 an ideal thin run equals 2t.
// Borders 0, 2, 4, 6, 8, 14 give t = 14 and scaled widths 28, 28, 28, 28, 84, which is result 1.
// Absolute differences let the borders run in descending order too, as on a diagonal walked to the
// left.
inline int RunRatio(const int32_t p[6], bool diagonal)
{
    const int64_t t = Abs(int64_t(p[5]) - p[0]);
    int64_t w[5];
    for (int i = 0; i < 5; ++i) w[i] = 14 * Abs(int64_t(p[i + 1]) - p[i]);
    // Thin means 0.5 to 1.5 modules and wide means 2.5 to 3.5 modules, so a run may be off by half
    // a module either way.
    auto thin = [&](int i) { return w[i] >= t && w[i] <= 3 * t; };
    auto wide = [&](int i) { return w[i] >= 5 * t && w[i] <= 7 * t; };
    if (!thin(1) || !thin(2) || !thin(3)) return 0;
    // A diagonal walk starts inside the wide run, so only the pattern with the wide run first can
    // count there.
    if (!diagonal && thin(0) && wide(4)) return 1;
    if (wide(0) && thin(4)) return 2;
    return 0;
}

// One step of the finder search once four run borders are held in p[0..3]: the dark run
// [darkStart, darkEnd) completes p, and a 1:1:1:1:3 or 3:1:1:1:1 pattern is offered to `hit`.
// Returns true when `hit` recorded it; otherwise drops the oldest dark and light run from p.
template<class Hit>
inline bool FinderStep(int32_t p[6], int32_t darkStart, int32_t darkEnd, Hit& hit)
{
    p[4] = darkStart;
    p[5] = darkEnd;
    const int r = RunRatio(p, false);
    bool recorded = false;
    // The hit lies in the middle of the wide run, which must be longer than 4 pixels; smaller
    // patterns are passed over here.
    if (r == 1 && p[5] - p[4] > 4) {
        recorded = hit((p[4] + p[5]) / 2, p[5] - p[4], 1);
    } else if (r == 2 && p[1] - p[0] > 4) {
        recorded = hit((p[0] + p[1]) / 2, p[1] - p[0], 2);
    }
    if (recorded) return true;
    // The last two dark runs stay as the first two of the next attempt, so patterns that overlap
    // are still found and the caller keeps holding four borders.
    p[0] = p[2];
    p[1] = p[3];
    p[2] = p[4];
    p[3] = p[5];
    return false;
}

// Walks one line of pixels (a row or a column) with the run logic of the finder search.
// `at(i)` reads position i; `hit(pos, wideLength, result)` is asked to confirm and record.
// Advances `pos` past every pixel equal to `value`.
inline int32_t SkipRun(const uint8_t* line, int32_t pos, int32_t length, uint8_t value)
{
    while (pos < length && line[pos] == value) ++pos;
    return pos;
}

// Here c is the number of borders held in p: 0, 2 or 4. A dark run followed by light adds its
// start and end, and once four are held the next dark run completes a pattern. The hit is given
// the middle of the wide run, its length and the result of the ratio test.
template<class Hit>
void ScanPixels(const uint8_t* line, int32_t length, Hit hit)
{
    int32_t p[6] = {};
    int c = 0;
    int32_t pos = 0;
    while (pos < length) {
        pos = SkipRun(line, pos, length, kHxLight);
        const int32_t darkStart = pos;
        pos = SkipRun(line, pos, length, kHxDark);
        const int32_t d = pos - darkStart;
        if (c == 4 && d > 0) {
            if (FinderStep(p, pos - d, pos, hit)) {
                // After a recorded hit the borders start afresh, so the dark run that completed it
                // does not open the next pattern.
                c = 0;
                continue;
            }
            pos = SkipRun(line, pos, length, kHxLight);
            c = 4;
            continue;
        }
        const int32_t lightStart = pos;
        pos = SkipRun(line, pos, length, kHxLight);
        const int32_t l = pos - lightStart;
        // Leading light was skipped at the top of the loop, so l > 0 implies that a dark run came
        // before it. A dark run with no light after it is not stored.
        if (c < 4 && l > 0) {
            // With dark at 10 to 12 and light at 13 to 15, pos is 16 and l = d = 3, which stores
            // the borders 10 and 13.
            p[c] = pos - l - d;
            p[c + 1] = pos - l;
            c += 2;
        }
        if (d == 0 && l == 0 && pos < length) {
            // A value that is neither dark nor light ends every run.
            ++pos;
            c = 0;
        }
    }
}

// The borders of the runs of a line that holds only dark and light pixels: bounds[0] = 0, then
// every position where the value changes, then the length. Returns the number of runs, or -1 when
// the line holds another value (the caller then walks its pixels).
int LineRuns(const uint8_t* line, int32_t length, int32_t* bounds, bool* firstDark)
{
    // Reads line[0] at once, so length must be at least 1. When the value changes at every pixel
    // this writes length + 1 entries, which bounds must have room for.
    int n = 0;
    bounds[n++] = 0;
    bool previous = line[0] == kHxDark;
    *firstDark = previous;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(char(0xFF));
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        // This block takes dark as 0 and light as 0xFF, while the loop after it uses the named
        // constants; both must mean the same values or the two paths would disagree.
        const uint32_t dark = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const uint32_t light = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, full)));
        if ((dark | light) != 0xFFFFu) return -1;
        // Comparing the dark bits with themselves shifted by one sets a bit wherever a pixel
        // differs from its left neighbour. Dark bits 0110 after a light pixel become 0110 ^ 1100 =
        // 1010, so borders lie at offsets 1 and 3.
        uint32_t changes = (dark ^ ((dark << 1) | (previous ? 1u : 0u))) & 0xFFFFu;
        if (i == 0) changes &= ~1u;
        while (changes != 0) {
            bounds[n++] = i + __builtin_ctz(changes);
            // Clearing the lowest set bit yields the borders in ascending order.
            changes &= changes - 1;
        }
        // The colour of the sixteenth pixel is carried over, so a border that falls exactly
        // between two blocks is seen, and the scalar loop continues from the right colour.
        previous = (dark >> 15) & 1u;
    }
#endif
    for (; i < length; ++i) {
        const uint8_t v = line[i];
        if (v != kHxDark && v != kHxLight) return -1;
        const bool dark = v == kHxDark;
        if (i > 0 && dark != previous) bounds[n++] = i;
        previous = dark;
    }
    // The closing border is stored but not counted, so run k spans bounds[k] to bounds[k + 1] for
    // every k below the returned count.
    bounds[n] = length;
    return n;
}

// The run logic of ScanPixels over the runs of a line.
template<class Hit>
void ScanRuns(const int32_t* bounds, int runs, bool firstDark, Hit hit)
{
    // Runs of a two-valued line alternate, so the parity of the index and the colour of the first
    // run give the colour of run k.
    auto dark = [&](int k) { return ((k & 1) == 0) == firstDark; };
    int32_t p[6] = {};
    int c = 0;
    int k = 0;
    while (k < runs) {
        // Steps over a light run to the dark one behind it. After a recorded hit this is also what
        // skips the light run that follows.
        if (!dark(k) && ++k >= runs) break;
        const int32_t d = bounds[k + 1] - bounds[k];
        const int32_t pos = bounds[k + 1];
        ++k;
        if (c == 4) {
            if (FinderStep(p, pos - d, pos, hit)) {
                c = 0;
                continue;
            }
            if (k < runs) ++k;  // the light run that follows
            continue;
        }
        if (k >= runs) break;  // a dark run that ends the line is not stored
        const int32_t lightEnd = bounds[k + 1], l = lightEnd - bounds[k];
        ++k;
        // These are the start and the end of the dark run, the same two borders ScanPixels would
        // store.
        p[c] = lightEnd - l - d;
        p[c + 1] = lightEnd - l;
        c += 2;
    }
}

// Picks the faster walk over run borders when the line holds two values, and the pixel walk
// otherwise. Since bounds is scratch space shared by successive lines, its content is valid for
// the current line alone.
template<class Hit>
void ScanLine(const uint8_t* line, int32_t length, int32_t* bounds, Hit hit)
{
    if (length <= 0) return;
    bool firstDark = false;
    const int runs = LineRuns(line, length, bounds, &firstDark);
    if (runs < 0) {
        ScanPixels(line, length, hit);
    } else {
        ScanRuns(bounds, runs, firstDark, hit);
    }
}

}  // namespace

// The point (-1, -1) stands for an edge that has not been measured.
void ClearCandidateEdges(HanXinCandidate* candidate)
{
    for (auto& e : candidate->edge) e = ImagePoint{-1, -1};
}

int FinderRunRatio(const int32_t p[6], bool diagonal)
{
    return RunRatio(p, diagonal);
}

// Walks one diagonal from a hit and reports whether it shows the 3:1:1:1:1 pattern with the hit
// inside the wide run. Both coordinates change by one per step, so the x values of the borders are
// enough to compare run lengths.
bool FinderDiagonal(const HxImage& image, int32_t cx, int32_t cy, HxDiagonal direction)
{
    int32_t sx = -1, sy = -1;
    // The number of steps that stay inside the image, counting the start pixel. Going up-left from
    // (5, 3) gives 4 steps, which end at y = 0.
    int32_t limit = 0;
    const int32_t w = image.width, h = image.height;
    switch (direction) {
    case HxDiagonal::kUpLeft:
        limit = std::min(cx, cy) + 1;
        break;
    case HxDiagonal::kDownLeft:
        sy = 1;
        limit = std::min(h - cy - 1, cx) + 1;
        break;
    case HxDiagonal::kUpRight:
        sx = 1;
        limit = std::min(w - cx - 1, cy) + 1;
        break;
    case HxDiagonal::kDownRight:
        sx = 1;
        sy = 1;
        limit = std::min(w - cx - 1, h - cy - 1) + 1;
        break;
    }
    int32_t p[6] = {};
    // The wide run reaches back across the hit toward its own side.
    if (image.Dark(cx, cy)) {
        int32_t x = cx, y = cy;
        // The hit is in the middle of the wide run, so its true start lies behind it. With dark at
        // x = 10 to 14 and a walk to the left from 12, p[0] becomes 14 and p[1] later becomes 9, a
        // width of 5.
        while (image.Dark(x, y)) {
            p[0] = x;
            x -= sx;
            y -= sy;
        }
    } else {
        p[0] = cx + sx;
    }
    auto value = [&](int32_t s) {
        const int32_t x = cx + sx * s, y = cy + sy * s;
        // Positions outside the image read as light, so a dark run is closed at the border.
        if (!image.Inside(x, y)) return kHxLight;
        return image.pixels[size_t(y) * size_t(image.stride) + size_t(x)];
    };
    auto xAt = [&](int32_t s) { return cx + sx * s; };
    int c = 0;
    int32_t s = 0;
    while (s < limit) {
        while (s < limit && value(s) == kHxLight) ++s;
        int32_t d = 0;
        while (s < limit && value(s) == kHxDark) {
            ++s;
            ++d;
        }
        if (c == 4 && d > 0) {
            p[4] = xAt(s - d);
            p[5] = xAt(s);
            // The third dark run decides the answer. Unlike the line scan this does not slide on
            // to later runs, because the pattern has to begin at the hit.
            return RunRatio(p, true) == 2;
        }
        int32_t l = 0;
        while (s < limit && value(s) == kHxLight) {
            ++s;
            ++l;
        }
        if (c < 4 && l > 0) {
            // The first run needs just its end, since the backward walk already set p[0].
            if (c == 0) {
                p[1] = xAt(s - l);
            } else {
                p[c] = xAt(s - l - d);
                p[c + 1] = xAt(s - l);
            }
            c += 2;
        }
        // A pixel that is neither dark nor light ends the walk without a match.
        if (d == 0 && l == 0) return false;
    }
    return false;
}

// ---- Scanner ------------------------------------------------------------------------------------

HanXinFinderScanner::HanXinFinderScanner(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    image_.pixels = pixels;
    image_.width = width;
    image_.height = height;
    // A stride smaller than the width is raised to the width, and every row offset relies on this
    // value.
    image_.stride = std::max(stride, width);
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const uint64_t hitBytes = uint64_t(image_.stride) * uint64_t(height);
    const uint64_t sizeCount = uint64_t(width) * uint64_t(height);
    // Both bounds come to 2 GiB: 2^31 bytes for the marked copy, and 2^29 entries of 4 bytes for
    // the sizes.
    if (hitBytes > (uint64_t(1) << 31) || sizeCount > (uint64_t(1) << 29)) return;
    hits_ = static_cast<uint8_t*>(std::malloc(size_t(hitBytes)));
    sizes_ = static_cast<int32_t*>(std::calloc(size_t(sizeCount), sizeof(int32_t)));
    // Holds one band of columns, each laid out as a contiguous line of `height` pixels.
    columns_ = static_cast<uint8_t*>(std::malloc(size_t(kTransposeBand) * size_t(height)));
    // Two entries more than the longest line leave room for the length + 1 borders that LineRuns
    // can write.
    bounds_ = static_cast<int32_t*>(std::malloc((size_t(std::max(width, height)) + 2) * sizeof(int32_t)));
    // Either all four buffers exist or none does. The pointers are cleared after the release so
    // that the destructor frees null pointers, which does nothing.
    if (hits_ == nullptr || sizes_ == nullptr || columns_ == nullptr || bounds_ == nullptr) {
        std::free(hits_);
        std::free(sizes_);
        std::free(columns_);
        std::free(bounds_);
        hits_ = nullptr;
        sizes_ = nullptr;
        columns_ = nullptr;
        bounds_ = nullptr;
        return;
    }
    // Hits are marked in this copy, so the scans go on reading the unmarked image. The copy spans
    // full strides, so the caller's buffer must hold the padding of the last row as well.
    std::memcpy(hits_, pixels, size_t(hitBytes));
}

HanXinFinderScanner::~HanXinFinderScanner()
{
    std::free(bounds_);
    std::free(columns_);
    std::free(hits_);
    std::free(sizes_);
}

// The sizes are packed by width while the hits use the stride of the image, so the two arrays need
// different row offsets.
int32_t HanXinFinderScanner::SizeAt(int32_t x, int32_t y) const
{
    if (!ready() || !image_.Inside(x, y)) return 0;
    return sizes_[size_t(y) * size_t(image_.width) + size_t(x)];
}

uint8_t HanXinFinderScanner::HitAt(int32_t x, int32_t y) const
{
    if (!ready() || !image_.Inside(x, y)) return kHxLight;
    return hits_[size_t(y) * size_t(image_.stride) + size_t(x)];
}

// The caller must pass a position inside the image. The stored size is twice the wide run, about 6
// modules: a run of 12 pixels stores 24, which later becomes the reach of the fill window. A pixel
// hit by both the row and the column pass is counted twice and keeps the later size.
void HanXinFinderScanner::RecordHit(int32_t x, int32_t y, int32_t wideLength)
{
    sizes_[size_t(y) * size_t(image_.width) + size_t(x)] = 2 * wideLength;
    hits_[size_t(y) * size_t(image_.stride) + size_t(x)] = kHxHitValue;
    ++hitCount_;
}

// One matching diagonal is enough, so a pattern damaged along the other still passes.
bool HanXinFinderScanner::Confirm(int32_t cx, int32_t cy, HxDiagonal first, HxDiagonal second) const
{
    return FinderDiagonal(image_, cx, cy, first) || FinderDiagonal(image_, cx, cy, second);
}

void HanXinFinderScanner::ScanFinderRows()
{
    if (!ready()) return;
    for (int32_t y = 0; y < image_.height; ++y) {
        const uint8_t* row = image_.pixels + size_t(y) * size_t(image_.stride);
        ScanLine(row, image_.width, bounds_, [&](int32_t x, int32_t wide, int result) {
            // Result 1 has its wide run on the right with the thin runs to the left, so both
            // diagonals lead left; result 2 is the mirror case. Returning false lets the line scan
            // slide on to the next dark run.
            const bool ok = result == 1 ? Confirm(x, y, HxDiagonal::kUpLeft, HxDiagonal::kDownLeft)
                                        : Confirm(x, y, HxDiagonal::kDownRight, HxDiagonal::kUpRight);
            if (ok) RecordHit(x, y, wide);
            return ok;
        });
    }
}

void HanXinFinderScanner::ScanFinderColumns()
{
    if (!ready()) return;
    // Columns are read from a transposed copy, one cache-friendly row per column.
    const size_t stride = size_t(image_.stride), h = size_t(image_.height);
    for (int32_t x0 = 0; x0 < image_.width; x0 += kTransposeBand) {
        const int32_t band = std::min(kTransposeBand, image_.width - x0);
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* row = image_.pixels + y * stride + size_t(x0);
            // Column x0 + i becomes row i of the buffer, so ScanLine can treat it like an ordinary
            // image row.
            for (int32_t i = 0; i < band; ++i) columns_[size_t(i) * h + y] = row[i];
        }
        for (int32_t i = 0; i < band; ++i) {
            const int32_t x = x0 + i;
            ScanLine(columns_ + size_t(i) * h, image_.height, bounds_, [&](int32_t y, int32_t wide, int result) {
                // For a column, result 1 means the wide run is at the bottom, so the diagonals
                // lead up; for result 2 they lead down.
                const bool ok = result == 1 ? Confirm(x, y, HxDiagonal::kUpRight, HxDiagonal::kUpLeft)
                                            : Confirm(x, y, HxDiagonal::kDownLeft, HxDiagonal::kDownRight);
                if (ok) RecordHit(x, y, wide);
                return ok;
            });
        }
    }
}

// Appends the centres to the given array and returns how many were added, -1 for fewer than two
// hits, or a negative status when memory or the fill fails. Both scans must finish before the fill
// starts, because the fill erases marks from the copy as it consumes them.
int HanXinFinderScanner::CollectFinderCentres(GrowArray* centres)
{
    if (!ready() || centres == nullptr) return -4;
    hitCount_ = 0;
    ScanFinderRows();
    ScanFinderColumns();
    if (hitCount_ < 2) return -1;

    // The number of hits serves as the rank of a centre when there are too many of them.
    struct Found {
        ImagePoint centre;
        int32_t hits;
    };
    std::vector<Found> found;
    GrowArray points;
    if (!GrowArrayInit(&points, sizeof(ImagePoint))) return -4;
    const int32_t w = image_.width, h = image_.height;
    const size_t stride = size_t(image_.stride);
    int status = 0;
    for (int32_t y = 0; y < h && status == 0; ++y) {
        uint8_t* rowStart = hits_ + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            // Searching within the image width keeps the row padding out, and jumps straight to
            // the next remaining mark.
            const void* next = std::memchr(rowStart + x, kHxHitValue, size_t(w - x));
            if (next == nullptr) break;
            x = int32_t(static_cast<const uint8_t*>(next) - rowStart);
            const int32_t r = std::max<int32_t>(0, sizes_[size_t(y) * size_t(w) + size_t(x)]);
            // The sum is taken in 64 bits so that a large reach cannot overflow before it is
            // clamped to the image.
            const int32_t x0 = std::max<int32_t>(0, x - r), x1 = int32_t(std::min<int64_t>(int64_t(x) + r, w - 1));
            const int32_t y0 = std::max<int32_t>(0, y - r), y1 = int32_t(std::min<int64_t>(int64_t(y) + r, h - 1));
            const int32_t ww = x1 - x0 + 1, wh = y1 - y0 + 1;
            GrowArrayClear(&points);
            int32_t box[4] = {0, 0, 0, 0};
            int32_t hitsInRegion = 0;
            // The fill writes into the marked copy, so other hits in the same region lose their
            // mark and do not start a fill of their own. Light pixels and pixels filled earlier
            // act as walls.
            const int n = FloodFillCountingHits({hits_ + size_t(y0) * stride + size_t(x0), ww, wh, int32_t(stride)},
                                                {x - x0, y - y0}, {kHxFilledValue, kHxLight, kHxHitValue}, &points, box,
                                                &hitsInRegion);
            if (n < 0) {
                status = n;
                break;
            }
            const int64_t bw = int64_t(box[2]) - box[0] + 1, bh = int64_t(box[3]) - box[1] + 1;
            // The region must not span the window in either direction, must have more than 30
            // pixels and at least 3 hits, and must cover more than half of its bounding box. A
            // solid 12 by 12 square has 288 > 144 and passes; an L of 28 by 28 with arms 4 wide
            // has 208 pixels, and 416 > 784 fails.
            if (bw < ww && bh < wh && n > 30 && hitsInRegion > 2 && 2 * int64_t(n) > bw * bh) {
                const ImagePoint* pts = GrowArrayItems<ImagePoint>(points);
                double sx = 0, sy = 0;
                for (size_t i = 0; i < points.count; ++i) {
                    sx += pts[i].x;
                    sy += pts[i].y;
                }
                const double cnt = double(points.count);
                // The centre is the mean of the filled pixels, moved from window to image
                // coordinates.
                found.push_back({ImagePoint{RoundAddHalf(sx / cnt + x0), RoundAddHalf(sy / cnt + y0)}, hitsInRegion});
            }
        }
    }
    GrowArrayFree(&points);
    if (status < 0) return status;

    std::vector<size_t> keep(found.size());
    std::iota(keep.begin(), keep.end(), size_t(0));
    if (found.size() > size_t(kHxMaxFinderCentres)) {
        // The regions with the most hits are kept, and ties keep scan order. Sorting the surviving
        // indices afterwards restores scan order for the output.
        std::stable_sort(keep.begin(), keep.end(), [&](size_t a, size_t b) { return found[a].hits > found[b].hits; });
        keep.resize(size_t(kHxMaxFinderCentres));
        std::sort(keep.begin(), keep.end());
    }
    int added = 0;
    for (size_t i : keep) {
        if (GrowArrayAppend(centres, &found[i].centre)) ++added;
    }
    return added;
}

// Fills the open region around the seed one horizontal run at a time and returns the number of
// pixels filled, -5 for bad arguments or -4 when memory runs out. The box is inclusive and
// relative to the window. On failure box and hitCount are left untouched, though part of the
// region may already be overwritten.
int FloodFillCountingHits(const MutableImageView& view, ImagePoint seed, const HxFillValues& values, GrowArray* points,
                          int32_t* box, int32_t* hitCount)
{
    uint8_t* const window = view.pixels;
    const int32_t width = view.width, height = view.height, stride = view.stride;
    const int32_t seedX = seed.x, seedY = seed.y;
    const uint8_t newValue = values.newValue, stopValue = values.stopValue, hitValue = values.hitValue;
    if (window == nullptr || width <= 0 || height <= 0 || seedX < 0 || seedY < 0 || seedX >= width || seedY >= height ||
        newValue == stopValue) {
        return -5;
    }
    if (points != nullptr && points->elementSize != sizeof(ImagePoint)) return -5;
    const size_t s = size_t(std::max(stride, width));
    // A filled pixel counts as closed, which is what ends the fill and keeps a pixel from being
    // counted twice.
    auto open = [&](uint8_t v) { return v != newValue && v != stopValue; };
    GrowStack stack;
    if (!GrowStackInit(&stack, sizeof(ImagePoint))) return -4;
    // The start values are inverted so that the first run replaces them. If the seed itself is
    // closed, the result is 0 and the box has no meaning.
    int32_t least[2] = {width, height}, greatest[2] = {0, 0};
    int64_t fills = 0;
    int32_t hits = 0;
    bool failed = false;
    if (!GrowStackPush(&stack, &seed)) failed = true;
    auto pushRuns = [&](int32_t y, int32_t from, int32_t to) {
        return PushOpenRunEnds(&stack, window + size_t(y) * s, y, from, to, open);
    };
    ImagePoint p;
    while (!failed && GrowStackPop(&stack, &p)) {
        uint8_t* row = window + size_t(p.y) * s;
        // A run can be pushed from several neighbouring rows, so it may have been filled since
        // this seed went on the stack.
        if (!open(row[p.x])) continue;
        int32_t left = p.x, right = p.x;
        while (left > 0 && open(row[left - 1])) --left;
        while (right + 1 < width && open(row[right + 1])) ++right;
        for (int32_t x = left; x <= right; ++x) {
            // The mark has to be counted before the next line overwrites it.
            if (row[x] == hitValue) ++hits;
            row[x] = newValue;
            const ImagePoint q{x, p.y};
            if (points != nullptr && !GrowArrayAppend(points, &q)) {
                failed = true;
                break;
            }
            ++fills;
        }
        if (failed) break;
        least[0] = std::min(least[0], left);
        greatest[0] = std::max(greatest[0], right);
        least[1] = std::min(least[1], p.y);
        greatest[1] = std::max(greatest[1], p.y);
        // Looking one pixel past each end joins diagonal neighbours: a run from 5 to 9 searches 4
        // to 10 in the rows above and below.
        const int32_t from = std::max(left - 1, 0), to = std::min(right + 1, width - 1);
        if (p.y + 1 < height && !pushRuns(p.y + 1, from, to)) failed = true;
        if (!failed && p.y > 0 && !pushRuns(p.y - 1, from, to)) failed = true;
    }
    GrowStackFree(&stack);
    if (failed) return -4;
    if (box != nullptr) {
        box[0] = least[0];
        box[1] = least[1];
        box[2] = greatest[0];
        box[3] = greatest[1];
    }
    if (hitCount != nullptr) *hitCount = hits;
    return int(std::min<int64_t>(fills, std::numeric_limits<int>::max()));
}

// ---- Candidates ---------------------------------------------------------------------------------

int RunLengthsFromDark(const uint8_t* samples, int32_t count, int32_t* runs, int32_t capacity)
{
    // Skips the samples before the first dark one and stores the lengths of the runs from there,
    // up to the capacity. Light, dark, dark, light, dark, light gives 2, 1, 1, 1.
    if (samples == nullptr || runs == nullptr || count <= 0 || capacity <= 0) return 0;
    int32_t i = 0;
    while (i < count && samples[i] != kHxDark) ++i;
    if (i == count) return 0;
    int n = 0;
    uint8_t value = samples[i];
    int32_t length = 0;
    for (; i < count; ++i) {
        if (samples[i] == value) {
            ++length;
            continue;
        }
        if (n == capacity) return n;
        runs[n++] = length;
        value = samples[i];
        length = 1;
    }
    // A last run is stored if it is light. A dark run that reaches the end of the samples may go
    // on beyond them, so its length is unknown and it is left out.
    if (value == kHxLight && n < capacity) runs[n++] = length;
    return n;
}

HanXinCandidateBuilder::HanXinCandidateBuilder(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    image_.pixels = pixels;
    image_.width = width;
    image_.height = height;
    image_.stride = std::max(stride, width);
}

// The answer is latched: once the callback has asked to stop it is not called again, and every
// loop that checks here winds down until Build resets the flag.
bool HanXinCandidateBuilder::Stopped()
{
    if (!stopped_ && stop_ != nullptr && stop_(stopContext_)) stopped_ = true;
    return stopped_;
}

// Returns -1 for a point that is not among the centres of the current build; callers then measure
// without caching.
int HanXinCandidateBuilder::CachedIndex(ImagePoint p) const
{
    for (size_t i = 0; i < centres_.size(); ++i)
        if (centres_[i].x == p.x && centres_[i].y == p.y) return int(i);
    return -1;
}

// Measures the dark run through c along the vector of the given segment, whose position does not
// matter. It counts dark samples against the vector (i) and along it (j) and returns i + j; endA
// lies i points back and endB lies j points ahead. Returns -2 when c is not dark or the vector is
// too long, and -4 when memory runs out.
int HanXinCandidateBuilder::MeasureDarkRun(ImagePoint c, const LineSegment& direction, ImagePoint* endA,
                                           ImagePoint* endB)
{
    if (image_.pixels == nullptr || !image_.Dark(c.x, c.y)) return -2;
    const int64_t dx = int64_t(direction.x2) - direction.x1, dy = int64_t(direction.y2) - direction.y1;
    const int64_t cap64 = int64_t(image_.width) + image_.height;
    // Vectors longer than width plus height are refused, which also keeps the end points computed
    // below close to the image.
    if (std::llabs(dx) > cap64 || std::llabs(dy) > cap64) return -2;
    const int32_t cap = int32_t(cap64);
    try {
        // The buffers grow but do not shrink here, so repeated measurements reuse them.
        if (values_.size() < size_t(cap)) values_.resize(size_t(cap));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    auto leadingDark = [&](int64_t tx, int64_t ty) {
        const int n = SampleAlongLine(image_.pixels, image_.width, image_.height, image_.stride, c.x, c.y, int32_t(tx),
                                      int32_t(ty), values_.data(), 0, cap, kHxLight);
        int32_t k = 0;
        while (k < n && values_[size_t(k)] == kHxDark) ++k;
        return k;
    };
    const int32_t i = leadingDark(c.x - dx, c.y - dy);
    const int32_t j = leadingDark(c.x + dx, c.y + dy);
    if (i + j == 0) return -2;
    const int32_t count = i + j;
    try {
        if (points_.size() < size_t(count)) points_.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    TraceLinePoints(c.x, c.y, int32_t(c.x - dx), int32_t(c.y - dy), points_.data(), count, count);
    // This point must be taken before the second trace, which overwrites the same buffer.
    if (endA != nullptr) *endA = points_[size_t(i)];
    TraceLinePoints(c.x, c.y, int32_t(c.x + dx), int32_t(c.y + dy), points_.data(), count, count);
    if (endB != nullptr) *endB = points_[size_t(j)];
    return count;
}

// Checks that the runs from the dark square at c outward along the direction follow 3:1:1:1:1. It
// first finds the dark run through c, then samples from its rear end across the square and beyond.
// On success it gives the point at the end of the pattern and a module size of one seventh of its
// length; the other returns are -2 for no match and -4 for no memory.
int HanXinCandidateBuilder::MeasureFinderProfile(ImagePoint c, const LineSegment& direction, ImagePoint* runEnd,
                                                 ImagePoint* edge, double* moduleSize)
{
    ImagePoint a{}, b{};
    const int n = MeasureDarkRun(c, direction, &a, &b);
    if (n < 0) return n == -4 ? -4 : -2;
    if (n < minSquareRun_) return -2;
    if (runEnd != nullptr) *runEnd = a;
    if (n > std::numeric_limits<int32_t>::max() / 4) return -2;
    // The dark run is about 3 modules, so four times its length covers about 12, enough for the 7
    // modules of the pattern even when they are stretched.
    const int32_t count = 4 * n;
    try {
        if (values_.size() < size_t(count)) values_.resize(size_t(count));
        if (points_.size() < size_t(count)) points_.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return -4;
    }
    const int got = SampleAlongLineWithPoints(image_.View(), a, b, LineSampling{count, count, kHxLight}, points_.data(),
                                              values_.data());
    if (got <= 0) return -2;
    int32_t runs[5];
    if (RunLengthsFromDark(values_.data(), got, runs, 5) < 5) return -2;
    const int64_t t = int64_t(runs[0]) + runs[1] + runs[2] + runs[3] + runs[4];
    // The wide run may measure 2 to 4 modules, and each of the others a third of a module to one
    // and a half. Runs of 12, 4, 4, 4, 4 have t = 28: 56 <= 84 <= 112 holds for the first, and 28
    // <= 84 and 56 <= 84 for the rest.
    if (!(2 * t <= 7 * int64_t(runs[0]) && 7 * int64_t(runs[0]) <= 4 * t)) return -2;
    for (int k = 1; k < 5; ++k) {
        if (!(t <= 21 * int64_t(runs[k]) && 14 * int64_t(runs[k]) <= 3 * t)) return -2;
    }
    // The total is used as an index into the sampled points, so it must be below their number.
    if (t >= got) return -2;
    if (edge != nullptr) *edge = points_[size_t(t)];
    if (moduleSize != nullptr) *moduleSize = double(t) / 7.0;
    return 0;
}

namespace {

// The outward direction of the side from p to q, as a segment placed at p.
LineSegment Outward(ImagePoint p, ImagePoint q)
{
    LineSegment s{};
    PerpendicularSegment(q.x, q.y, p.x, p.y, p.x, p.y, &s);
    return s;
}

// The quarter turn of the vector `to - from`, placed at `at`.
LineSegment QuarterTurnAt(ImagePoint from, ImagePoint to, ImagePoint at)
{
    LineSegment s{};
    PerpendicularSegment(from.x, from.y, to.x, to.y, at.x, at.y, &s);
    return s;
}

}  // namespace

// Measures a side whose two squares both show the full pattern outward. The module size is the
// mean of the two, and the outputs are written only when both measurements succeed.
int HanXinCandidateBuilder::MeasureSideBoth(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ,
                                            double* module)
{
    const LineSegment o = Outward(p, q);
    ImagePoint ep{}, eq{}, end{};
    double mp = 0, mq = 0;
    if (MeasureFinderProfile(p, o, &end, &ep, &mp) != 0) return -2;
    if (MeasureFinderProfile(q, o, &end, &eq, &mq) != 0) return -2;
    *edgeP = ep;
    *edgeQ = eq;
    *module = (mp + mq) / 2.0;
    return 0;
}

// Measures a side where p shows the full pattern but q is just a dark square. The edge at q is
// then the outer end of its dark run.
int HanXinCandidateBuilder::MeasureSideProfileFirst(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ,
                                                    double* module)
{
    const LineSegment o = Outward(p, q);
    ImagePoint ep{}, end{}, qa{}, qb{};
    double mp = 0;
    if (MeasureFinderProfile(p, o, &end, &ep, &mp) != 0) return -2;
    if (MeasureDarkRun(q, o, &qa, &qb) < 1) return -2;
    *edgeP = ep;
    *edgeQ = qb;
    ImagePoint again{};
    double m2 = 0;
    // The two edge points give a better line than the two centres, so the module is measured again
    // at right angles to it. If that fails, the first value stands; the edge points are not
    // changed.
    if (MeasureFinderProfile(p, QuarterTurnAt(qb, ep, p), &end, &again, &m2) == 0) mp = m2;
    *module = mp;
    return 0;
}

// The mirror of MeasureSideProfileFirst: p gives just its dark run, while q gives the full pattern
// and the module size.
int HanXinCandidateBuilder::MeasureSideDarkFirst(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ,
                                                 double* module)
{
    const LineSegment o = Outward(p, q);
    ImagePoint pa{}, pb{}, eq{}, end{};
    double mq = 0;
    if (MeasureDarkRun(p, o, &pa, &pb) < 1) return -2;
    if (MeasureFinderProfile(q, o, &end, &eq, &mq) != 0) return -2;
    *edgeP = pb;
    *edgeQ = eq;
    ImagePoint again{};
    double m2 = 0;
    if (MeasureFinderProfile(q, QuarterTurnAt(eq, pb, q), &end, &again, &m2) == 0) mq = m2;
    *module = mq;
    return 0;
}

// Tells whether the pattern is missing at p when looking away from q. The order of the arguments
// matters, so the table has one slot per ordered pair: -1 for unknown, 0 for a match, 1 for a
// failure. A measurement that runs out of memory also counts as a failure.
bool HanXinCandidateBuilder::FinderProfileFails(ImagePoint p, ImagePoint q)
{
    const int i = CachedIndex(p), j = CachedIndex(q);
    const size_t n = centres_.size();
    // The size test covers a build that could not allocate its table; the profile is then measured
    // on each call.
    int8_t* slot = (i >= 0 && j >= 0 && failCache_.size() == n * n) ? &failCache_[size_t(i) * n + size_t(j)] : nullptr;
    if (slot != nullptr && *slot >= 0) return *slot != 0;
    LineSegment d{q.x, q.y, p.x, p.y};
    ImagePoint end{}, edge{};
    double module = 0;
    const bool fails = MeasureFinderProfile(p, d, &end, &edge, &module) != 0;
    if (slot != nullptr) *slot = fails ? 1 : 0;
    return fails;
}

// Accepts four centres when they form a convex quad of plausible shape in which exactly one corner
// lacks the outward pattern. On success p is rewritten with that corner first and the others
// following in order; on failure p keeps its content.
int HanXinCandidateBuilder::CheckFinderQuad(ImagePoint p[4])
{
    QuadCorners q{{p[0], p[1], p[2], p[3]}};
    if (OrderQuadCorners(&q) != 0) return -2;
    auto cross = [](ImagePoint a0, ImagePoint a1, ImagePoint b0, ImagePoint b1) {
        const int64_t ux = int64_t(a1.x) - a0.x, uy = int64_t(a1.y) - a0.y;
        const int64_t vx = int64_t(b1.x) - b0.x, vy = int64_t(b1.y) - b0.y;
        return ux * vy - uy * vx;
    };
    for (int k = 0; k < 4; ++k) {
        const ImagePoint a = q.p[k], b = q.p[(k + 1) % 4], c = q.p[(k + 2) % 4];
        // A positive cross product at every corner means that the quad is convex and turns the
        // same way throughout.
        if (cross(a, b, b, c) <= 0) return -2;
    }
    int failing = -1;
    for (int k = 0; k < 4; ++k) {
        if (FinderProfileFails(q.p[k], q.p[(k + 1) % 4])) {
            // A second failing corner rules the quad out, and so does having none: the odd corner
            // is what fixes the orientation.
            if (failing >= 0) return -2;
            failing = k;
        }
    }
    if (failing < 0) return -2;
    ImagePoint r[4];
    for (int k = 0; k < 4; ++k) r[k] = q.p[(failing + k) % 4];
    const int64_t g = SquaredDistance(r[0].x, r[0].y, r[1].x, r[1].y);
    const int64_t hh = SquaredDistance(r[1].x, r[1].y, r[2].x, r[2].y);
    const int64_t i = SquaredDistance(r[2].x, r[2].y, r[3].x, r[3].y);
    const int64_t j = SquaredDistance(r[3].x, r[3].y, r[0].x, r[0].y);
    // Every side must be at least 30 pixels long, as the values are squared distances.
    if (g <= 899 || hh <= 899 || i <= 899 || j <= 899) return -2;
    // A factor of 4 allows twice the length and 9 allows three times. With g = 8100 (90 pixels),
    // hh may run from 900 to 32400, which is 30 to 180 pixels.
    const bool ratios = g <= 9 * hh && hh <= 4 * g && g <= 9 * i && i <= 4 * g && g <= 4 * j && j <= 4 * g &&
                        hh <= 4 * i && i <= 4 * hh && hh <= 4 * j && j <= 9 * hh && i <= 4 * j && j <= 9 * i;
    if (!ratios) return -2;
    auto cosine = [&](int a) {
        const ImagePoint a0 = r[a], a1 = r[(a + 1) % 4], a2 = r[(a + 2) % 4];
        return SquaredCosine(a1.x - a0.x, a1.y - a0.y, a2.x - a1.x, a2.y - a1.y);
    };
    // A squared cosine of at most 1/2 keeps three of the angles between 45 and 135 degrees. The
    // last term belongs to r[0], the corner without the pattern, and allows 30 to 150 degrees.
    if (2 * cosine(0) > 1 || 2 * cosine(1) > 1 || 2 * cosine(2) > 1 || 4 * cosine(3) > 3) return -2;
    for (int k = 0; k < 4; ++k) p[k] = r[k];
    return 0;
}

namespace {

// Selects which of the three side measurements is run.
enum class Side { kBoth, kProfileFirst, kDarkFirst };

// One side to measure. The order of p and q counts, since it decides the outward direction and
// which end must show the pattern.
struct Measure {
    Side kind;
    int8_t p, q;  // indices into the subset
    int8_t side;  // 0: R0-R1, 1: R1-R2, 2: R2-R3, 3: R3-R0
};

// Distances of a triple: 0 = |F0F1|², 1 = |F1F2|², 2 = |F2F0|². Condition d[a] <= fa * d[b] and
// d[b] <= fb * d[a].
struct Hypothesis {
    // The combination of failed profiles this row applies to, as computed in
    // CandidatesFromFinderSubset.
    int v;
    int8_t slot[4];  // subset index per corner, -1 for missing
    int8_t a, b, fa, fb;
    Measure first, second;
};

// Indices into the three squared distances of a triple.
constexpr int8_t AB = 0, BC = 1, CA = 2;
constexpr Side kB = Side::kBoth, kP = Side::kProfileFirst, kD = Side::kDarkFirst;

// For each failure combination, the three ways to place the triple on the four corners with one
// missing. The first row puts F0, F1, F2 on R0, R1, R2, leaves R3 missing and measures sides 0 and
// 1. A row such as {1, {-1, 0, 1, 2}, ...} requires AB <= 4 * BC and BC <= 9 * AB, so with AB =
// 2500 (50 pixels) BC may reach 22500 (150 pixels).
constexpr Hypothesis kTripleHypotheses[] = {
    {0, {0, 1, 2, -1}, AB, BC, 4, 4, {kB, 0, 1, 0}, {kB, 1, 2, 1}},
    {0, {2, 0, 1, -1}, AB, CA, 4, 4, {kB, 2, 0, 0}, {kB, 0, 1, 1}},
    {0, {1, 2, 0, -1}, BC, CA, 4, 4, {kB, 1, 2, 0}, {kB, 2, 0, 1}},
    {1, {-1, 0, 1, 2}, AB, BC, 4, 9, {kB, 0, 1, 1}, {kP, 1, 2, 2}},
    {1, {0, 1, -1, 2}, AB, CA, 4, 9, {kB, 0, 1, 0}, {kD, 2, 0, 3}},
    {1, {0, -1, 1, 2}, BC, CA, 4, 4, {kP, 1, 2, 2}, {kD, 2, 0, 3}},
    {2, {2, -1, 0, 1}, AB, BC, 4, 4, {kP, 0, 1, 2}, {kD, 1, 2, 3}},
    {2, {-1, 2, 0, 1}, AB, CA, 9, 4, {kP, 0, 1, 2}, {kB, 2, 0, 1}},
    {2, {2, 0, -1, 1}, BC, CA, 9, 4, {kD, 1, 2, 3}, {kB, 2, 0, 0}},
    {4, {1, 2, -1, 0}, AB, BC, 9, 4, {kD, 0, 1, 3}, {kB, 1, 2, 0}},
    {4, {1, -1, 2, 0}, AB, CA, 4, 4, {kD, 0, 1, 3}, {kP, 2, 0, 2}},
    {4, {-1, 1, 2, 0}, BC, CA, 4, 9, {kB, 1, 2, 1}, {kP, 2, 0, 2}},
};

// Two centres leave a single distance, so there is no ratio to test and one side to measure.
struct PairHypothesis {
    int v;
    int8_t slot[4];
    Measure only;
};

// When neither profile fails, four placements are possible; when one fails, that square must be
// the corner without the pattern, R3, which leaves two.
constexpr PairHypothesis kPairHypotheses[] = {
    {0, {0, 1, -1, -1}, {kB, 0, 1, 0}}, {0, {-1, 0, 1, -1}, {kB, 0, 1, 1}}, {0, {1, 0, -1, -1}, {kB, 1, 0, 0}},
    {0, {-1, 1, 0, -1}, {kB, 1, 0, 1}}, {1, {0, -1, -1, 1}, {kD, 1, 0, 3}}, {1, {-1, -1, 0, 1}, {kP, 0, 1, 2}},
    {2, {1, -1, -1, 0}, {kD, 0, 1, 3}}, {2, {-1, -1, 1, 0}, {kP, 1, 0, 2}},
};

// Missing corners become (-1, -1), and a module size of -1 marks a value that has not been
// measured yet.
HanXinCandidate FreshCandidate(const ImagePoint* f, const int8_t slot[4])
{
    HanXinCandidate c{};
    for (int k = 0; k < 4; ++k) c.R[k] = slot[k] >= 0 ? f[slot[k]] : ImagePoint{-1, -1};
    ClearCandidateEdges(&c);
    c.moduleA = -1.0;
    c.moduleB = -1.0;
    return c;
}

}  // namespace

int HanXinCandidateBuilder::CandidateFromFourFinders(const ImagePoint centres[4], GrowArray* candidates)
{
    ImagePoint p[4] = {centres[0], centres[1], centres[2], centres[3]};
    // The check reorders its argument, so it works on the local copy; afterwards p[0] is the
    // corner without the pattern.
    if (CheckFinderQuad(p) != 0) return -2;
    HanXinCandidate c{};
    c.R[0] = p[1];
    c.R[1] = p[2];
    c.R[2] = p[3];
    // The corner without the pattern becomes R[3], as the subset tables also assume.
    c.R[3] = p[0];
    ClearCandidateEdges(&c);
    c.moduleA = -1.0;
    c.moduleB = -1.0;
    double unused = 0;
    if (MeasureSideBoth(c.R[0], c.R[1], &c.edge[0], &c.edge[1], &c.moduleB) != 0) return -2;
    if (MeasureSideBoth(c.R[1], c.R[2], &c.edge[2], &c.edge[3], &c.moduleA) != 0) return -2;
    // The two sides that meet at R[3] can use just the dark run there, so the pattern is read at
    // R[2] and at R[0].
    if (MeasureSideProfileFirst(c.R[2], c.R[3], &c.edge[4], &c.edge[5], &unused) != 0) return -2;
    if (MeasureSideDarkFirst(c.R[3], c.R[0], &c.edge[6], &c.edge[7], &unused) != 0) return -2;
    GrowArrayAppend(candidates, &c);
    return 0;
}

// Builds candidates from two or three centres by trying each table row that fits the failed
// profiles. Returns the number built, or -2 when the centres are too close together, lie on one
// line or fail too many profiles. Several rows can succeed for the same centres, and each adds its
// own candidate.
int HanXinCandidateBuilder::CandidatesFromFinderSubset(const ImagePoint* centres, int count, GrowArray* candidates)
{
    auto run = [&](const Measure& m, const ImagePoint* f, HanXinCandidate* c) {
        // Side n owns the edge points 2n and 2n + 1.
        ImagePoint* e = &c->edge[2 * m.side];
        double module = 0;
        int r = -2;
        switch (m.kind) {
        case Side::kBoth:
            r = MeasureSideBoth(f[m.p], f[m.q], &e[0], &e[1], &module);
            break;
        case Side::kProfileFirst:
            r = MeasureSideProfileFirst(f[m.p], f[m.q], &e[0], &e[1], &module);
            break;
        case Side::kDarkFirst:
            r = MeasureSideDarkFirst(f[m.p], f[m.q], &e[0], &e[1], &module);
            break;
        }
        if (r != 0) return false;
        // Sides 1 and 3 face each other and feed moduleA, sides 0 and 2 feed moduleB. The first
        // measurement of a pair is kept.
        if (m.side == 1 || m.side == 3) {
            if (c->moduleA < 0) c->moduleA = module;
        } else if (c->moduleB < 0) {
            c->moduleB = module;
        }
        return true;
    };
    int built = 0;
    if (count == 3) {
        ImagePoint f[3] = {centres[0], centres[1], centres[2]};
        for (int k = 0; k < 3; ++k)
            if (SquaredDistance(f[k].x, f[k].y, f[(k + 1) % 3].x, f[(k + 1) % 3].y) < 900) return -2;
        const int64_t turn = (int64_t(f[1].x) - f[0].x) * (int64_t(f[2].y) - f[1].y) -
                             (int64_t(f[1].y) - f[0].y) * (int64_t(f[2].x) - f[1].x);
        // A zero cross product means that the three centres lie on one line.
        if (turn == 0) return -2;
        // The table rows assume a positive turn. For (0, 0), (0, 100), (100, 0) the turn is
        // -10000, and swapping the last two makes it 10000.
        if (turn < 0) std::swap(f[1], f[2]);
        const int64_t d[3] = {SquaredDistance(f[0].x, f[0].y, f[1].x, f[1].y),
                              SquaredDistance(f[1].x, f[1].y, f[2].x, f[2].y),
                              SquaredDistance(f[2].x, f[2].y, f[0].x, f[0].y)};
        // One bit per side of the triangle: 4 for F0 away from F1, 2 for F1 away from F2, 1 for F2
        // away from F0.
        const int v =
            4 * FinderProfileFails(f[0], f[1]) + 2 * FinderProfileFails(f[1], f[2]) + FinderProfileFails(f[2], f[0]);
        // At most one profile may fail, which leaves 0, 1, 2 and 4; 3, 5, 6 and 7 have two or more
        // bits set.
        if (v == 3 || v >= 5) return -2;
        for (const Hypothesis& h : kTripleHypotheses) {
            if (h.v != v) continue;
            if (Stopped()) break;
            if (!(d[h.a] <= h.fa * d[h.b] && d[h.b] <= h.fb * d[h.a])) continue;
            HanXinCandidate c = FreshCandidate(f, h.slot);
            // A candidate with just one of its two sides measured is dropped rather than appended
            // half filled.
            if (!run(h.first, f, &c) || !run(h.second, f, &c)) continue;
            GrowArrayAppend(candidates, &c);
            ++built;
        }
        return built;
    }
    if (count == 2) {
        const ImagePoint f[2] = {centres[0], centres[1]};
        if (SquaredDistance(f[0].x, f[0].y, f[1].x, f[1].y) < 900) return -2;
        const int v = 2 * FinderProfileFails(f[0], f[1]) + FinderProfileFails(f[1], f[0]);
        // Both squares fail to show the pattern, so no table row could apply.
        if (v == 3) return -2;
        for (const PairHypothesis& h : kPairHypotheses) {
            if (h.v != v) continue;
            if (Stopped()) break;
            HanXinCandidate c = FreshCandidate(f, h.slot);
            if (!run(h.only, f, &c)) continue;
            GrowArrayAppend(candidates, &c);
            ++built;
        }
        return built;
    }
    return -2;
}

// Returns the module size of the small dark square at c, from the cache where possible. A cached 0
// is a real answer, meaning no such square, while -1 means not measured.
double HanXinCandidateBuilder::SquareModule(ImagePoint c)
{
    const int i = CachedIndex(c);
    double* cached = (i >= 0 && size_t(i) < squareCache_.size()) ? &squareCache_[size_t(i)] : nullptr;
    if (cached != nullptr && *cached >= 0) return *cached;
    const double module = MeasureSquareModule(c);
    if (cached != nullptr) *cached = module;
    return module;
}

bool HanXinCandidateBuilder::AnySmallSquare(const GrowArray& centres)
{
    const ImagePoint* list = GrowArrayItems<ImagePoint>(centres);
    for (size_t i = 0; i < centres.count; ++i) {
        const double module = SquareModule(list[i]);
        if (module > 0 && module <= kHxSmallModuleLimit) return true;
    }
    return false;
}

// Collects the dark region connected to c, using values_ as the visited map and points_ as a
// stack, and takes it for a square of 3 by 3 modules. A region of 36 pixels gives sqrt(36 / 9) =
// 2. Returns 0 when c is not dark, the region is too large or memory runs out.
double HanXinCandidateBuilder::MeasureSquareModule(ImagePoint c)
{
    // The square's region, bounded by a window of 16 pixels each way: 9 modules of area.
    constexpr int32_t kReach = 16;
    if (!image_.Dark(c.x, c.y)) return 0;
    const int32_t x0 = std::max(0, c.x - kReach), y0 = std::max(0, c.y - kReach);
    const int32_t x1 = std::min(image_.width - 1, c.x + kReach), y1 = std::min(image_.height - 1, c.y + kReach);
    const int32_t ww = x1 - x0 + 1, wh = y1 - y0 + 1;
    try {
        values_.assign(size_t(ww) * size_t(wh), 0);
        points_.assign(1, ImagePoint{c.x - x0, c.y - y0});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    values_[size_t(c.y - y0) * size_t(ww) + size_t(c.x - x0)] = 1;
    int32_t area = 0;
    while (!points_.empty()) {
        const ImagePoint p = points_.back();
        points_.pop_back();
        // The limit of 400 pixels corresponds to a module of about 6.7 pixels.
        if (++area > 400) return 0;
        const ImagePoint next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const ImagePoint& q : next) {
            // A region that reaches the window border is refused, and this includes a square that
            // touches the edge of the image.
            if (q.x < 0 || q.y < 0 || q.x >= ww || q.y >= wh) return 0;  // larger than a square of small modules
            uint8_t& seen = values_[size_t(q.y) * size_t(ww) + size_t(q.x)];
            if (seen || !image_.Dark(q.x + x0, q.y + y0)) continue;
            // Marking a pixel when it is pushed, not when it is popped, puts it on the stack once.
            seen = 1;
            points_.push_back(q);
        }
    }
    return std::sqrt(area / 9.0);
}

// Accepts four small squares as the corners of one symbol by size and shape alone, without reading
// any outward pattern. The outputs are written only on success.
bool HanXinCandidateBuilder::CornerQuad(const ImagePoint centres[4], QuadCorners* quad, double* moduleSize)
{
    QuadCorners q{{centres[0], centres[1], centres[2], centres[3]}};
    if (OrderQuadCorners(&q) != 0) return false;
    double least = 1e9, most = 0, sum = 0;
    for (int k = 0; k < 4; ++k) {
        const double module = SquareModule(q.p[k]);
        if (module <= 0) return false;
        least = std::min(least, module);
        most = std::max(most, module);
        sum += module;
    }
    // The squares must be of similar size: 2.0 and 3.0 pixels per module pass, 2.0 and 3.3 do not.
    if (most > 1.6 * least || most > kHxSmallModuleLimit) return false;
    const double module = sum / 4.0;
    // Sides of at least 12 modules (version 1) that differ by at most a factor of two, and a convex
    // quad.
    double side[4];
    for (int k = 0; k < 4; ++k) {
        const ImagePoint a = q.p[k], b = q.p[(k + 1) % 4], c = q.p[(k + 2) % 4];
        side[k] = Distance(a.x, a.y, b.x, b.y);
        const int64_t turn = (int64_t(b.x) - a.x) * (int64_t(c.y) - b.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
        // The side limit scales with the mean module, so at 2 pixels per module a side below 20
        // pixels is refused.
        if (turn <= 0 || side[k] < 10.0 * module) return false;
    }
    for (int k = 0; k < 4; ++k)
        if (side[k] > 2.0 * side[(k + 1) % 4] || side[(k + 1) % 4] > 2.0 * side[k]) return false;
    *quad = q;
    *moduleSize = module;
    return true;
}

// Nothing measured here tells which corner is R[0], so all four rotations are offered as
// candidates. Their edges stay unmeasured and both module sizes take the mean of the squares.
int HanXinCandidateBuilder::AppendQuadTurns(const QuadCorners& q, double module, GrowArray* candidates)
{
    int built = 0;
    for (int turn = 0; turn < 4; ++turn) {
        HanXinCandidate c{};
        for (int k = 0; k < 4; ++k) c.R[k] = q.p[(k + turn) % 4];
        ClearCandidateEdges(&c);
        c.moduleA = module;
        c.moduleB = module;
        if (GrowArrayAppend(candidates, &c)) ++built;
    }
    return built;
}

int HanXinCandidateBuilder::CandidatesFromCornerQuad(const ImagePoint centres[4], GrowArray* candidates)
{
    QuadCorners q{};
    double module = 0;
    if (!CornerQuad(centres, &q, &module)) return -2;
    return AppendQuadTurns(q, module, candidates);
}

int HanXinCandidateBuilder::CandidatesFromCornerQuads(const ImagePoint* centres, size_t n, GrowArray* candidates)
{
    // Squares of data modules inside a symbol can pass as corner patterns; the symbol's own corners
    // span the largest quad, so the quads go largest first.
    struct Quad {
        QuadCorners corners;
        double module;
        int64_t area;
    };
    std::vector<Quad> quads;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                for (size_t l = k + 1; l < n; ++l) {
                    // A stop while the quads are still being collected appends nothing, because
                    // they cannot be ranked yet. A stop in the later loop keeps what was already
                    // appended.
                    if (Stopped()) return 0;
                    const ImagePoint c[4] = {centres[i], centres[j], centres[k], centres[l]};
                    Quad quad{};
                    if (!CornerQuad(c, &quad.corners, &quad.module)) continue;
                    const ImagePoint* p = quad.corners.p;
                    // The cross product of the diagonals is twice the area, which is enough for
                    // ranking: a square with sides of 100 gives 20000.
                    quad.area = std::llabs((int64_t(p[2].x) - p[0].x) * (int64_t(p[3].y) - p[1].y) -
                                           (int64_t(p[2].y) - p[0].y) * (int64_t(p[3].x) - p[1].x));
                    quads.push_back(quad);
                }
    std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.area > b.area; });
    int built = 0;
    for (const Quad& quad : quads) {
        if (Stopped()) break;
        built += AppendQuadTurns(quad.corners, quad.module, candidates);
    }
    return built;
}

// Appends candidates in a fixed order: fours, small corner quads, threes, pairs, so groups with
// more evidence come first. Returns how many were added, also when it is stopped early. The
// centres array is changed: entries on light pixels are removed and the order of the rest may
// change.
int HanXinCandidateBuilder::Build(GrowArray* centresArray, GrowArray* candidates, StopCheck stop, void* stopContext)
{
    if (centresArray == nullptr || candidates == nullptr || image_.pixels == nullptr) return 0;
    stop_ = stop;
    stopContext_ = stopContext;
    stopped_ = false;
    ImagePoint* centres = GrowArrayItems<ImagePoint>(*centresArray);
    size_t n = centresArray->count;
    for (size_t i = 0; i < n;) {
        const ImagePoint c = centres[i];
        if (image_.Inside(c) && !image_.Dark(c.x, c.y)) {
            // The last entry fills the gap and i stays put, so the moved entry is examined next.
            centres[i] = centres[n - 1];
            --n;
        } else {
            ++i;
        }
    }
    centresArray->count = n;
    try {
        // The caches are indexed by position in this list, so they are set up after the light
        // centres have been removed.
        centres_.assign(centres, centres + n);
        failCache_.assign(n * n, int8_t(-1));
        squareCache_.assign(n, -1.0);
    } catch (const std::bad_alloc&) {
        // Without the caches the build still works: lookups find no entry and the profiles are
        // measured again each time.
        centres_.clear();
        failCache_.clear();
        squareCache_.clear();
    }
    const size_t before = candidates->count;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                for (size_t l = k + 1; l < n; ++l) {
                    // Asked once per group because the number of groups grows fast: 20 centres
                    // give 4845 fours, 1140 threes and 190 pairs.
                    if (Stopped()) return int(candidates->count - before);
                    const ImagePoint q[4] = {centres[i], centres[j], centres[k], centres[l]};
                    CandidateFromFourFinders(q, candidates);
                }
    // Small corner quads are tried only when the accepted square run has been set below 7 pixels.
    if (minSquareRun_ < 7) CandidatesFromCornerQuads(centres, n, candidates);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                if (Stopped()) return int(candidates->count - before);
                const ImagePoint t[3] = {centres[i], centres[j], centres[k]};
                CandidatesFromFinderSubset(t, 3, candidates);
            }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (Stopped()) return int(candidates->count - before);
            const ImagePoint t[2] = {centres[i], centres[j]};
            CandidatesFromFinderSubset(t, 2, candidates);
        }
    return int(candidates->count - before);
}

// Runs a single build with a builder of its own, so its caches last for this one call.
int HanXinBuildCandidates(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, GrowArray* centres,
                          GrowArray* candidates)
{
    HanXinCandidateBuilder builder(pixels, width, height, stride);
    return builder.Build(centres, candidates);
}

}  // namespace pyxora
