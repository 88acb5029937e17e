// Bresenham tracing and sampling along lines, copying a window out of an image, and a scan-line
// flood fill. Images are 8-bit pixels row after row; each function uses the larger of the stride
// and the width.
//
// Line stepping runs from (x0, y0) towards (x1, y1) along the major axis (y when |dy| > |dx|,
// else x). Two modes:
//   count > 0   fixed count: `count` points, continuing past (x1, y1) if need be;
//   count <= 0  end point: points until the major coordinate reaches the end's, then the end
//               point itself (a line from a point to itself gives one point).
// Either mode stops when `capacity` points have been written; the result is the number written.
// The line functions never allocate.
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "decode/grow.h"
#include "decode/image_view.h"

namespace pyxora {

// Writes the points of the line. -5 for a NULL points place.
int TraceLinePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ImagePoint* points, int32_t count,
                    int32_t capacity);

// Writes the pixel value at each point of the line, or `fill` for a point outside the image.
// -5 for a NULL image or values place or width or height <= 0.
int SampleAlongLine(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, uint8_t* values, int32_t count, int32_t capacity, uint8_t fill);

// How a line is walked and read: `count` and `capacity` as described above, `fill` the value of a
// point outside the image.
struct LineSampling {
    int32_t count = 0;
    int32_t capacity = 0;
    uint8_t fill = 0;
};

// As SampleAlongLine, and also writes every point, inside the image or not. -5 as above, also for
// a NULL points place.
int SampleAlongLineWithPoints(const ImageView& image, ImagePoint from, ImagePoint to, const LineSampling& how,
                              ImagePoint* points, uint8_t* values);

// Fills the window (windowWidth x windowHeight bytes, rows of windowWidth) with `fill`, then copies
// the part of the image that lies under the window centred on (centreX, centreY); the window's
// top-left is (centreX - windowWidth / 2, centreY - windowHeight / 2). 0; -5 for a NULL window or
// image or a size <= 0.
int CopyImageWindow(uint8_t* window, int32_t windowWidth, int32_t windowHeight, int32_t centreX, int32_t centreY,
                    const uint8_t* image, int32_t imageWidth, int32_t imageHeight, int32_t stride, uint8_t fill);

// Boundary fill from a seed: every pixel reachable from the seed without crossing a pixel of the
// boundary value becomes newValue. Row runs are walked left and right up to the boundary, and the
// rows above and below are scanned over the run widened by one on each side, so a diagonal contact
// is reached. Each filled pixel is appended to `points` (a GrowArray of ImagePoint, may be NULL)
// and widens `box` (least x, least y, greatest x, greatest y; may be NULL; starts at
// width, height, 0, 0). Returns the number of pixel fills, which equals the number of points
// appended. -5 for a NULL image, a size <= 0, a seed outside the image or a points array of
// another element size; -4 when the stack or the point array cannot grow (the image is then
// partly filled).
int FloodFillRegion(uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t seedX, int32_t seedY,
                    uint8_t newValue, uint8_t boundaryValue, GrowArray* points, int32_t* box);

// Scan-line fill step: pushes onto `stack` (of ImagePoint) the last position of every run of
// pixels in row[from..to] for which `open(value)` holds, each with row number y. False when the
// stack cannot grow.
template<class Open>
inline bool PushOpenRunEnds(GrowStack* stack, const uint8_t* row, int32_t y, int32_t from, int32_t to, Open open)
{
    bool inRun = false;
    for (int32_t x = from; x <= to; ++x) {
        const bool o = open(row[x]);
        if (!o && inRun) {
            const ImagePoint p{x - 1, y};
            if (!GrowStackPush(stack, &p)) return false;
        }
        inRun = o;
    }
    if (inRun) {
        const ImagePoint p{to, y};
        if (!GrowStackPush(stack, &p)) return false;
    }
    return true;
}

}  // namespace pyxora
