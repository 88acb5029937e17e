// The projective map that carries a symbol's module grid onto the image through four
// corresponding corners, and the samplers that read pixel values at the mapped points.
//
// Image corners are the four reference points in pixels; grid corners the same four points in grid
// units, corresponding by index. The eight coefficients h0..h7 are solved once per call
// (SolveLinearSystem, n = 8); a grid point (u, v) maps to
//   X = (h0 u + h1 v + h2) / W,  Y = (h3 u + h4 v + h5) / W,  W = h6 u + h7 v + 1.
// The grid mappers evaluate numerators and W incrementally along rows. Results: 0; -2 when the
// corners give a singular system; -4 no memory; -5 for a missing output or columns or rows < 1.
// Non-finite coordinates are clamped far outside the image (see geometry.h).
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "decode/image_view.h"

namespace pyxora {

// Grid points u = 0..columns-1, v = 0..rows-1 into out[v * columns + u], rounded add-half.
int MapGridPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns, int32_t rows,
                       ImagePoint* out);

// The pixel at each grid point MapGridPerspective gives, or `fill` outside the image, into
// out[v * columns + u]: the map and the nearest-pixel sampler in one pass, with no point array.
// -5 also for a missing image.
int SampleGridPerspective(const ImageView& image, const QuadCorners& imageCorners, const QuadCorners& gridCorners,
                          int32_t columns, int32_t rows, uint8_t fill, uint8_t* out);

// Module centres on the doubled lattice: grid corners are in half-module units, and the lattice
// point (2i + 1, 2j + 1) (module column i, row j) goes to out[j * columns + i], rounded add-half.
int MapGridCentresPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns,
                              int32_t rows, ImagePoint* out);

// The same centres unrounded. -5 also when either output is missing.
int MapGridCentresPerspectiveF(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns,
                               int32_t rows, double* outX, double* outY);

// One grid point (u, v), rounded add-half. -2 also when the mapped point is not finite.
int MapPointPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t u, int32_t v,
                        ImagePoint* out);

// out[i] := the pixel at points[i], or `fill` outside the image. -5 for a missing image, points or
// output or width, height or count < 1. A stride below the width is taken as the width.
int SamplePointsNearest(const uint8_t* image, int32_t width, int32_t height, int32_t stride, const ImagePoint* points,
                        int32_t count, uint8_t* out, uint8_t fill);

// out[i] := bilinear interpolation at (xs[i], ys[i]) over the four pixels from
// (floor x, floor y), truncated; `fill` when that cell reaches past the image (so the last column
// and row are never interpolated) or the point is not finite. -5 as above.
int SamplePointsBilinear(const uint8_t* image, int32_t width, int32_t height, int32_t stride, const double* xs,
                         const double* ys, int32_t count, uint8_t* out, uint8_t fill);

}  // namespace pyxora
