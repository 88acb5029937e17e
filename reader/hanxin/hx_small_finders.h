// Han Xin corner patterns of small modules (about 1.2 to 2.6 pixels), for frames in which the
// finder search found nothing that decoded.
//
// At such sizes the rows and columns cross a turned or tilted pattern's thin lines in runs of one
// or two pixels, too coarse for the run ratios of the finder search, and the pattern's square holds
// fewer pixels than its region test asks for. Here the square is found first: a solid, compact dark
// region of 12 to 90 pixels (4-connected, gathered run by run) in a light ring. It is kept when rays
// from its centroid show the pattern's own profile (the half square, then light, dark, light, dark
// runs of one module each, then light) along two directions about a quarter turn apart and along
// the diagonal between them, where the ray crosses both lines of the pattern's L. Inside a large
// symbol a few squares of data modules pass too; the squares are ranked by the arc of rays that show
// the profile, which is widest for the corner patterns.
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "decode/grow.h"
#include "hanxin/hx_finders.h"

namespace pyxora {

// Region sizes (pixels) of a square that counts as small.
inline constexpr int32_t kHxSmallSquareMin = 12;
inline constexpr int32_t kHxSmallSquareMax = 90;

// Rays in a full turn.
inline constexpr int kHxSmallFinderRays = 32;

// The longest run of neighbouring rays (of kHxSmallFinderRays) from (cx, cy) along which the corner
// pattern's profile shows; 0 when the square lacks its light ring or no two rays a quarter turn apart
// show it together with one between them. `module` is the module size the square's area gives.
int SmallFinderArc(const HxImage& image, double cx, double cy, double module);

// True when SmallFinderArc finds an arc.
bool SmallFinderProfile(const HxImage& image, double cx, double cy, double module);

// Appends to `centres` (a GrowArray of ImagePoint) the centres of small corner patterns that lie
// farther than two modules from every centre already there, widest arc first, until it holds
// kHxMaxFinderCentres. `stop` (may be null) is asked every few rows of the region search and every
// few squares whose rays are followed; true ends the search with nothing appended.
// Returns the number appended, -2 when `stop` ended it, -4 when memory ran out.
int CollectSmallFinderCentres(const HxImage& image, GrowArray* centres, bool (*stop)(void* context) = nullptr,
                              void* context = nullptr);

}  // namespace pyxora
