/*
 * Walks lines over 8-bit images, cuts windows out of them and fills regions. TraceLinePoints and
 * SampleAlongLineWithPoints hand WalkLine a lambda that stores each point; SampleAlongLine does
 * the same, except in end-point mode with both ends inside the image, where it reads by offset.
 * The walk keeps 64-bit coordinates, and Saturate narrows them only when a point is stored.
 * FloodFillRegion works from a stack of pending positions that it creates and frees within the
 * call. Nothing is kept between calls.
 */
#include "decode/lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pyxora {
namespace {

// Callers have checked that width is positive, so the result is at least 1 even for a zero or
// negative stride, and the cast cannot wrap.
size_t RowStride(int32_t width, int32_t stride)
{
    return static_cast<size_t>(std::max(width, stride));
}

// A fixed-count walk may run on past the int32_t range; the stored coordinate then stays at the
// limit.
int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Bresenham from (x0, y0) towards (x1, y1); calls emit(index, x, y) for every point written and
// returns how many were written (see the modes in lines.h).
template<class Emit>
int32_t WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t count, int32_t capacity, Emit&& emit)
{
    if (capacity <= 0) return 0;
    // Widened before subtracting, because the difference of two int32_t values can need 33 bits.
    const int64_t dx = std::llabs(int64_t{x1} - x0);
    const int64_t dy = std::llabs(int64_t{y1} - y0);
    const int64_t sx = x1 < x0 ? -1 : 1;
    const int64_t sy = y1 < y0 ? -1 : 1;
    const bool steep = dx < dy;
    int64_t x = x0, y = y0;
    // The sign of the error decides whether the next step also moves along the minor axis. For (0,
    // 0) to (4, 2) it starts at 2 * 2 - 4 = 0 and alternates with -4, which gives (0, 0), (1, 1),
    // (2, 1), (3, 2), (4, 2).
    int64_t error = steep ? 2 * dx - dy : 2 * dy - dx;
    auto advance = [&] {
        if (steep) {
            y += sy;
            if (error >= 0) {
                x += sx;
                error += 2 * dx - 2 * dy;
            } else {
                error += 2 * dx;
            }
        } else {
            x += sx;
            if (error >= 0) {
                y += sy;
                error += 2 * dy - 2 * dx;
            } else {
                error += 2 * dy;
            }
        }
    };

    int32_t n = 0;
    // With both ends equal the error stays 0 and both signs are 1, so a fixed count adds 1 to x
    // and to y at each step.
    if (count > 0) {
        while (n < count && n < capacity) {
            emit(n++, x, y);
            advance();
        }
        return n;
    }
    const int64_t endMajor = steep ? y1 : x1;
    // The major coordinate moves by exactly one per step towards the end, so the equality is sure
    // to be met. The end point is left to the emit after the loop, which needs its own capacity
    // test.
    while ((steep ? y : x) != endMajor) {
        if (n >= capacity) return n;
        emit(n++, x, y);
        advance();
    }
    if (n >= capacity) return n;
    emit(n++, x, y);
    return n;
}

uint8_t PixelOrFill(const uint8_t* image, int32_t width, int32_t height, size_t stride, int64_t x, int64_t y,
                    uint8_t fill)
{
    // Tested before the casts below, since a negative coordinate would turn into a huge size_t.
    if (x < 0 || y < 0 || x >= width || y >= height) return fill;
    return image[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
}

}  // namespace

int TraceLinePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ImagePoint* points, int32_t count, int32_t capacity)
{
    if (points == nullptr) return kCoreBadArgument;
    return WalkLine(x0, y0, x1, y1, count, capacity, [&](int32_t i, int64_t x, int64_t y) {
        points[i] = {Saturate(x), Saturate(y)};
    });
}

int SampleAlongLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, uint8_t* values, int32_t count, int32_t capacity, uint8_t fill)
{
    if (image == nullptr || values == nullptr || width <= 0 || height <= 0) return kCoreBadArgument;
    const size_t s = RowStride(width, stride);
    auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    // Only end-point mode qualifies: a fixed count may carry the walk beyond (x1, y1) and out of
    // the image.
    if (count <= 0 && capacity > 0 && inside(x0, y0) && inside(x1, y1)) {
        // The same walk as WalkLine, but every point of a line between two pixels of the image lies
        // in the image, so the samples are read by offset without testing each point.
        const int64_t dx = std::llabs(int64_t{x1} - x0);
        const int64_t dy = std::llabs(int64_t{y1} - y0);
        const int64_t sx = x1 < x0 ? -1 : 1;
        // Steps are byte offsets here: one step in y is a whole row, so `at` alone stands for both
        // coordinates.
        const int64_t sy = y1 < y0 ? -static_cast<int64_t>(s) : static_cast<int64_t>(s);
        const bool steep = dx < dy;
        const int64_t major = steep ? dy : dx, minor = steep ? dx : dy;
        const int64_t majorStep = steep ? sy : sx, minorStep = steep ? sx : sy;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(major + 1, capacity));
        int64_t at = int64_t{y0} * static_cast<int64_t>(s) + x0;
        int64_t error = 2 * minor - major;
        // Taken a stretch at a time: while the error stays negative the walk goes along the major
        // axis only, so the pixels up to the next minor step are copied together.
        for (int32_t i = 0; i < n;) {
            // Steps until the error is no longer negative, rounded up. For (0, 0) to (5, 1) the
            // error starts at -3, so further is (3 + 2 - 1) / 2 = 2 and three pixels come from row
            // 0; the error becomes -3 + 6 - 10 = -7 and the last three come from row 1. A level or
            // upright line has minor 0 and is taken whole, without dividing by zero.
            const int64_t further = error >= 0 ? 0 : minor == 0 ? n : (-error + 2 * minor - 1) / (2 * minor);
            const int32_t length = static_cast<int32_t>(std::min<int64_t>(further + 1, n - i));
            // A step of 1 means the stretch is contiguous in memory and in walking order;
            // otherwise the pixels are picked one by one.
            if (majorStep == 1) {
                std::memcpy(values + i, image + at, static_cast<size_t>(length));
            } else {
                for (int32_t k = 0; k < length; ++k) values[i + k] = image[at + k * majorStep];
            }
            i += length;
            // A stretch ends with the step that also moves along the minor axis, hence one
            // minorStep and one 2 * major for each. After the last stretch both values may be off
            // the line, but the loop ends without using them.
            at += length * majorStep + minorStep;
            error += length * 2 * minor - 2 * major;
        }
        return n;
    }
    return WalkLine(x0, y0, x1, y1, count, capacity, [&](int32_t i, int64_t x, int64_t y) {
        values[i] = PixelOrFill(image, width, height, s, x, y, fill);
    });
}

int SampleAlongLineWithPoints(const ImageView& image, ImagePoint from, ImagePoint to, const LineSampling& how,
                              ImagePoint* points, uint8_t* values)
{
    if (image.pixels == nullptr || values == nullptr || points == nullptr || image.width <= 0 || image.height <= 0) {
        return kCoreBadArgument;
    }
    const size_t s = RowStride(image.width, image.stride);
    // One walk fills both arrays, so points[i] and values[i] belong together. The pixel is looked
    // up by the unclamped position.
    return WalkLine(from.x, from.y, to.x, to.y, how.count, how.capacity, [&](int32_t i, int64_t x, int64_t y) {
        points[i] = {Saturate(x), Saturate(y)};
        values[i] = PixelOrFill(image.pixels, image.width, image.height, s, x, y, how.fill);
    });
}

int CopyImageWindow(uint8_t* window, int32_t windowWidth, int32_t windowHeight, int32_t centreX, int32_t centreY,
                    const uint8_t* image, int32_t imageWidth, int32_t imageHeight, int32_t stride, uint8_t fill)
{
    if (window == nullptr || image == nullptr || windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 ||
        imageHeight <= 0) {
        return kCoreBadArgument;
    }
    const size_t ww = static_cast<size_t>(windowWidth);
    // Filled before any clipping, so a window wholly off the image still returns kCoreOk, holding
    // only the fill value.
    std::memset(window, fill, ww * static_cast<size_t>(windowHeight));
    int64_t left = int64_t{centreX} - windowWidth / 2;
    int64_t top = int64_t{centreY} - windowHeight / 2;
    int64_t copyWidth = windowWidth, copyHeight = windowHeight;
    int64_t destColumn = 0, destRow = 0;
    // With a window 5 wide centred on column 1, left is 1 - 2 = -1: window column 0 keeps the
    // fill, and copying starts at window column 1 from image column 0 with 4 columns to go.
    if (left < 0) {
        destColumn = -left;
        copyWidth += left;
        left = 0;
    }
    if (top < 0) {
        destRow = -top;
        copyHeight += top;
        top = 0;
    }
    // Measured from the clipped left and top, so this must follow the two blocks above. If the
    // image in that example is 3 wide, the 4 columns shrink to 3 and window column 4 keeps the
    // fill too.
    copyWidth = std::min(copyWidth, int64_t{imageWidth} - left);
    copyHeight = std::min(copyHeight, int64_t{imageHeight} - top);
    if (copyWidth <= 0 || copyHeight <= 0) return kCoreOk;
    const size_t s = RowStride(imageWidth, stride);
    for (int64_t r = 0; r < copyHeight; ++r) {
        std::memcpy(window + static_cast<size_t>(destRow + r) * ww + static_cast<size_t>(destColumn),
                    image + static_cast<size_t>(top + r) * s + static_cast<size_t>(left),
                    static_cast<size_t>(copyWidth));
    }
    return kCoreOk;
}

int FloodFillRegion(uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t seedX, int32_t seedY,
                    uint8_t newValue, uint8_t boundaryValue, GrowArray* points, int32_t* box)
{
    if (image == nullptr || width <= 0 || height <= 0 || seedX < 0 || seedY < 0 || seedX >= width || seedY >= height) {
        return kCoreBadArgument;
    }
    // The direct copy in `append` places points by sizeof(ImagePoint), so the array must use the
    // same element size.
    if (points != nullptr && points->elementSize != sizeof(ImagePoint)) return kCoreBadArgument;
    const size_t s = RowStride(width, stride);

    GrowStack stack;
    if (!GrowStackInit(&stack, sizeof(ImagePoint))) return kCoreNoMemory;
    const ImagePoint seed{seedX, seedY};
    if (!GrowStackPush(&stack, &seed)) {
        GrowStackFree(&stack);
        return kCoreNoMemory;
    }

    int32_t least[2] = {width, height}, greatest[2] = {0, 0};
    int64_t fills = 0;
    bool failed = false;

    auto append = [&](int32_t x, int32_t y) {
        const ImagePoint q{x, y};
        // Straight into the array while it has room; growing is left to GrowArrayAppend.
        if (points->data != nullptr && points->count < points->capacity) {
            std::memcpy(static_cast<unsigned char*>(points->data) + points->count * sizeof q, &q, sizeof q);
            ++points->count;
            return true;
        }
        return GrowArrayAppend(points, &q);
    };
    auto open = [&](uint8_t v) { return (v != newValue) & (v != boundaryValue); };
    // Pushes the last position of every run of open pixels (neither new nor boundary) in row y.
    auto pushRuns = [&](int32_t y, int32_t from, int32_t to) {
        return PushOpenRunEnds(&stack, image + static_cast<size_t>(y) * s, y, from, to, open);
    };

    ImagePoint p;
    while (!failed && GrowStackPop(&stack, &p)) {
        uint8_t* row = image + static_cast<size_t>(p.y) * s;
        // The position was open when pushed, but a later span may have covered it since. A seed
        // that already holds newValue also ends here, giving 0 fills and leaving the box at its
        // starting values.
        if (row[p.x] == newValue) continue;
        // The span taken: p itself, then rightwards and leftwards up to a boundary pixel, each
        // pixel listed as it is taken; the box is widened once for the span.
        row[p.x] = newValue;
        failed = points != nullptr && !append(p.x, p.y);
        int32_t right = p.x + 1;
        // Only the boundary value stops the run, so pixels already holding newValue are passed
        // over, listed and counted again. The total can therefore exceed the number of distinct
        // pixels.
        for (; !failed && right < width && row[right] != boundaryValue; ++right) {
            row[right] = newValue;
            failed = points != nullptr && !append(right, p.y);
        }
        int32_t left = p.x - 1;
        for (; !failed && left >= 0 && row[left] != boundaryValue; --left) {
            row[left] = newValue;
            failed = points != nullptr && !append(left, p.y);
        }
        if (failed) break;
        // Here left and right stand one past the span on each side. A span over columns 3 to 5
        // leaves left = 2 and right = 6 and adds 6 - 2 - 1 = 3 fills; the neighbouring rows are
        // then scanned over columns 2 to 6, clamped to the image.
        fills += right - left - 1;
        least[0] = std::min(least[0], left + 1);
        greatest[0] = std::max(greatest[0], right - 1);
        least[1] = std::min(least[1], p.y);
        greatest[1] = std::max(greatest[1], p.y);
        right = std::min(right, width - 1);
        left = std::max(left, 0);
        if (p.y + 1 < height && !pushRuns(p.y + 1, left, right)) failed = true;
        if (!failed && p.y - 1 >= 0 && !pushRuns(p.y - 1, left, right)) failed = true;
    }
    GrowStackFree(&stack);
    // On failure the box is not written, while `points` keeps what was appended before it.
    if (failed) return kCoreNoMemory;
    if (box != nullptr) {
        box[0] = least[0];
        box[1] = least[1];
        box[2] = greatest[0];
        box[3] = greatest[1];
    }
    // Capped so that a very large total cannot wrap into the negative range used for error codes.
    return static_cast<int>(std::min<int64_t>(fills, std::numeric_limits<int>::max()));
}

}  // namespace pyxora
