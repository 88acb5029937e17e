// Locating a Han Xin candidate: reading the function-information bands beside its corner
// patterns (version, error-correction level, mask).
//
// Slots: 0 = R0 (upper left), 1 = R1 (upper right), 2 = R2 (lower right), 3 = R3 (lower left).
// Each slot reads 17 band modules: slot 0 the band beside R0, slot 1 beside R1, slot 2 beside R2,
// slot 3 beside R3, in the module order of the matrix bands (A, B, D and C).
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "hanxin/hx_finders.h"

namespace pyxora {

// Module values read from the image.
inline constexpr uint8_t kHxModuleLight = 0;
inline constexpr uint8_t kHxModuleDark = 1;
inline constexpr uint8_t kHxModuleAbsent = 2;

// False for an empty image, unless R0 or R2 and R1 or R3 lie inside, or when a side whose two
// corners lie inside has two equal edge points.
bool CheckCandidateCorners(int32_t width, int32_t height, const HanXinCandidate& candidate);

// The two directions at slot k (see the slot table in the source). False when neither is known.
bool SideDirectionsAtCorner(const HxImage& image, const HanXinCandidate& candidate, int slot, LineSegment* d1,
                            LineSegment* d2);

// The module size across the corner pattern at `c` along `b`, measured from five start points on
// each side of `c` along `a`. 0 when nothing was measured.
double ModuleSizeAcross(const HxImage& image, ImagePoint c, const LineSegment& a, const LineSegment& b);

// Module sizes along d2 (`size2`) and along d1 (`size1`). False when neither could be measured.
bool ModuleSizesAtCorner(const HxImage& image, ImagePoint c, int slot, const LineSegment& d1, const LineSegment& d2,
                         double* size2, double* size1);

// Reads the 17 band modules of slot k.
void ReadBandModules(const HxImage& image, int slot, ImagePoint c, const LineSegment& d1, const LineSegment& d2,
                     double size1, double size2, uint8_t out[17]);

// ReadBandModules when the slot's centre, directions and module sizes are known; 17 absent
// values otherwise.
void ReadFunctionBand(const HxImage& image, const HanXinCandidate& candidate, int slot, uint8_t out[17]);

// Tries the band pairs available with `count` bands read (slots 0..count-1).
bool TryFunctionInfoPairs(const uint8_t bands[4][17], int count, int* version, int* level, int* mask);

// Reads the function information of a candidate. True with version, level and mask when a pair of
// bands decoded.
bool LocateHanXinCandidate(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           const HanXinCandidate& candidate, int* version, int* level, int* mask);

// Version, error-correction level and mask of a located symbol.
struct HanXinLocation {
    int version = 0;
    int level = 0;
    int mask = 0;
};

// Reads the function information through the map of the candidate's corner centres, once for every
// version: the band modules of a symbol of that size are sampled and decoded, and the version is
// kept when the bands name that very version. Where the bands beside a corner pattern are too small
// for the measures along its sides (modules of two pixels, turned and tilted), the corners' map
// still reaches them (modules up to kHxSmallModuleLimit; above it the measures along the sides reach the bands and this gives nothing). Writes up to `capacity` locations, smallest version first; returns their number.
int LocateHanXinByCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                          const HanXinCandidate& candidate, HanXinLocation* out, int capacity);

}  // namespace pyxora
