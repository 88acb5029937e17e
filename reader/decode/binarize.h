// Block-wise binarisation of 8-bit images.
//
// An image is a block of 8-bit pixels, row after row; the stride is the distance in bytes between
// the starts of two rows, and every function uses the larger of the stride and the width. Maps and
// outputs have the image's layout (same width, height and stride).
//
// The block grid: blocks of blockWidth x blockHeight (each cut to the image), and a remainder of
// the width or height forms one narrower column at the right or one lower row at the bottom. Each
// block's lowest and highest levels give its mid level (their mean, rounded down) and contrast
// (highest - lowest); the means of those over all blocks decide which blocks are flat
// (contrast < mean contrast) and where a flat block belongs (highest level < mean mid: dark).
#pragma once

#include <cstdint>

namespace pyxora {

// Counts every pixel of the width x height block into histogram[256]. 0; -5 for a NULL image or
// histogram or width or height <= 0.
int BlockHistogram(const uint8_t* image, int32_t width, int32_t height, int32_t stride, uint32_t* histogram);

// Lowest level: first occupied counter from 0 upward (0 when none). Highest: first occupied counter
// from 255 downward, not below the lowest (255 when none). Returns (highest + lowest) / 2; either
// place may be NULL. An empty histogram gives 255, 0 and 127.
int HistogramMidLevel(const uint32_t* histogram, int32_t* highest, int32_t* lowest);

// Every pixel below the threshold becomes `below`, every other pixel `atOrAbove`. 0; -5 for a NULL
// image or width or height <= 0.
int ThresholdBlock(uint8_t* image, int32_t width, int32_t height, int32_t stride, uint8_t threshold, uint8_t below,
                   uint8_t atOrAbove);

// Binarises the image in place, block by block: a flat block becomes all `below` when it is dark,
// else all `atOrAbove`; any other block is thresholded at its mid level.
// 0; -5 for a NULL image or a size <= 0; -4 when the block statistics cannot be allocated.
int BinarizeByBlocks(uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                     int32_t blockHeight, uint8_t below, uint8_t atOrAbove);

// Writes one threshold per pixel into `map`: the block's mid level, or for a flat block
// min(highest + 24, 255) when it is dark and max(highest - 24, 0) otherwise. `reserved` is not
// read (callers pass 0). 0; -5 for a NULL image or map or a size <= 0; -4 as above.
int BuildThresholdMap(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                      int32_t blockHeight, int32_t reserved, uint8_t* map);

// output := below where image < map, else atOrAbove. 0; -5 for a NULL image, map or output or
// width or height <= 0.
int BinarizeWithMap(const uint8_t* image, const uint8_t* map, uint8_t* output, int32_t width, int32_t height,
                    int32_t stride, uint8_t below, uint8_t atOrAbove);

// The output of BuildThresholdMap followed by BinarizeWithMap, without the full-size map: each
// block's threshold is applied as soon as it is known. `output` may be the image itself.
// 0; -5 for a NULL image or output or a size <= 0; -4 as above.
int BinarizeWithBlockThresholds(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                                int32_t blockHeight, uint8_t* output, uint8_t below, uint8_t atOrAbove);

}  // namespace pyxora
