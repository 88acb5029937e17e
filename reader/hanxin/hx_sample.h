// Sampling the module grid of a located Han Xin candidate.
//
// The grid is mapped onto the image through the corner patterns' centres, which sit at fixed
// points of the doubled module lattice (row, column in half modules): R0 (11, 11),
// R1 (11, 2n - 11), R2 (2n - 11, 2n - 11), R3 (2n - 3, 3). A corner the candidate lacks is
// constructed from the others. From version 4 on, the crossings of the alignment structure are
// searched near their predicted places and every block between them gets its own mapping.
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "hanxin/hx_finders.h"

namespace pyxora {

// Alignment parameters of a symbol: n = r + m * k modules a side.
struct HanXinGridShape {
    int size = 0;
    int r = 0;
    int k = 0;
    int m = 0;
};

// A sub-pixel image point.
struct HxPointF {
    double x = 0;
    double y = 0;
};

// The four corner centres of a candidate in image coordinates, missing ones constructed from the
// known ones. False when fewer than two corners are known or the known ones are degenerate.
bool HanXinCornerCentres(const HanXinCandidate& candidate, int size, HxPointF out[4]);

// Samples size x size modules: `points` receives the mapped module centres and `modules` their
// values (1 when the pixel is dark, i.e. not 255; 0 when light or outside the image); `centres`
// (may be null) receives the same centres before rounding, in pixel coordinates (a pixel's centre
// at whole numbers). False when the image is empty, when neither R1 nor R3 lies inside, or when no
// mapping could be built.
bool SampleHanXinGrid(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                      const HanXinCandidate& candidate, const HanXinGridShape& shape, ImagePoint* points,
                      uint8_t* modules, HxPointF* centres = nullptr);

}  // namespace pyxora
