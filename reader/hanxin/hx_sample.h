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

// A module of the symbol: row and column.
struct HxModulePlace {
    int row = 0;
    int col = 0;
};

// Reads the modules at `places` of a symbol of `size` modules a side through the one map the
// candidate's corner centres give as they are (no sub-pixel refinement, no alignment structure): 1 dark, 0 light, kHanXinAbsentModule outside the image. False when no map could be
// built.
bool SampleThroughCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, int size, const HxModulePlace* places, int count,
                          uint8_t* values);

// A candidate with three corners completed where its fourth corner pattern is too weak to be found:
// the symbol's two outer edges that meet at the missing corner are found by rays across them and
// intersected, and the map through the three known centres and that outer corner places the fourth
// centre. Under a tilt this is where the three corners alone (an affine map) misplace it by
// modules. False when the candidate lacks more or fewer than one corner or an edge is not found.
bool EstimateFourthCorner(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, int size, HanXinCandidate* out);

// How the grid of small modules (under 2.5 pixels) is placed. kStandard: the corner centres as
// refined for every size, and no alignment crossings. kSmallSquares: found corner centres on the
// centroid of their 4-connected square (a turned square's 8-connected region runs into the
// pattern's arms, and the found centre alone can be a quarter module off, too much over a tilted
// grid of 2 px modules). kSmallSquaresAndCrossings: as kSmallSquares, and the alignment crossings
// are measured as for larger modules, for large symbols whose single map drifts between the corners.
enum class HxSmallGrid { kStandard, kSmallSquares, kSmallSquaresAndCrossings };

// The least module size (pixels) at which kSmallSquaresAndCrossings measures the crossings.
inline constexpr double kHxSmallCrossingModule = 1.5;

// Samples size x size modules: `points` receives the mapped module centres and `modules` their
// values (1 when the pixel is dark, i.e. not 255; 0 when light or outside the image); `centres`
// (may be null) receives the same centres before rounding, in pixel coordinates (a pixel's centre
// at whole numbers). False when the image is empty, when neither R1 nor R3 lies inside, or when no
// mapping could be built.
bool SampleHanXinGrid(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                      const HanXinCandidate& candidate, const HanXinGridShape& shape, ImagePoint* points,
                      uint8_t* modules, HxSmallGrid small = HxSmallGrid::kStandard, HxPointF* centres = nullptr);

}  // namespace pyxora
