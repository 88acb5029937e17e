// A second reading of a sampled Han Xin grid, from the grey image instead of the block
// binarisation.
//
// The block binarisation decides a whole block by its lowest and highest levels; in a blurred,
// low-contrast symbol a block of fine modules spans little more than the mean contrast and comes out
// one colour, and a thin line beside a wide area is cut at the wrong level. This reading takes the
// grey level at every mapped module centre, sets each against its four neighbours' (blur leaves a
// lone module little of its own level), and splits the levels of each neighbourhood of modules
// into dark and light by their own two means, so the threshold follows the symbol's local contrast
// and nothing outside the symbol counts.
#pragma once

#include <cstdint>

#include "decode/image_view.h"
#include "hanxin/hx_sample.h"

namespace pyxora {

// Re-reads size x size modules at the module centres `centres` (as SampleHanXinGrid maps them,
// before rounding) from the grey image into `modules` (1 dark, 0 light; a centre whose pixel lies
// outside the image reads light). Each level is interpolated between the four pixels around its
// centre: at two pixels a module, the pixel a rounded centre falls in may be half the neighbour's.
// False, leaving `modules` alone, for an empty image or size, or when the levels at the module
// centres show no contrast to split.
bool ThresholdModulesLocally(const ImageView& grey, const HxPointF* centres, int size, uint8_t* modules);

}  // namespace pyxora
