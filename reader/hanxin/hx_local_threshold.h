// A second reading of a sampled Han Xin grid, from the grey image instead of the block
// binarisation.
//
// The block binarisation decides a whole block by its lowest and highest levels; in a blurred,
// low-contrast symbol a block of fine modules spans little more than the mean contrast and comes out
// one colour, and a thin line beside a wide area is cut at the wrong level. This reading takes the
// grey level at every mapped module centre and splits the levels of each neighbourhood of modules
// into dark and light by their own two means, so the threshold follows the symbol's local contrast
// and nothing outside the symbol takes part.
#pragma once

#include <cstdint>

#include "decode/geometry.h"
#include "decode/image_view.h"

namespace pyxora {

// Re-reads size x size modules at the module centres `points` (as SampleHanXinGrid maps them) from
// the grey image into `modules` (1 dark, 0 light; a centre outside the image reads light). False,
// leaving `modules` alone, for an empty image or size, or when the symbol's module centres show no
// contrast to split.
bool ThresholdModulesLocally(const ImageView& grey, const ImagePoint* points, int size, uint8_t* modules);

}  // namespace pyxora
