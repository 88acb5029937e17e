/*
 * Turns 8-bit images into two-level ones, with one given threshold or with a threshold chosen per
 * block. The block-wise functions share BlockGrid: Measure stores each block's lowest and highest
 * level and averages them over the image, then a second walk through ForEachBlock picks each
 * block's treatment from those figures. The second walk finds a block's levels by counting calls,
 * so both walks depend on the same row order. Measure must succeed before Levels, IsFlat, IsDark
 * or MapThreshold is used.
 */
#include "decode/binarize.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "decode/geometry.h"
#include "decode/grow.h"

namespace pyxora {
namespace {

// A stride below the width, 0 and negative values included, therefore means rows packed without a
// gap.
size_t RowStride(int32_t width, int32_t stride)
{
    return static_cast<size_t>(std::max(width, stride));
}

struct BlockLevels {
    uint8_t lowest;
    uint8_t highest;
};

// The block grid over an image, with the per-block levels of the first pass and their means.
class BlockGrid {
public:
    // Members are initialised in declaration order, so bw_ and bh_ must stay declared before cols_
    // and rows_, which divide by them. The sizes must be above 0, which GridArgumentsOk checks. A
    // width of 640 with blocks of 50 gives 640 / 50 = 12 full columns and a 13th that is 40 wide.
    BlockGrid(int32_t width, int32_t height, int32_t stride, int32_t blockWidth, int32_t blockHeight)
        : width_(width),
          height_(height),
          stride_(RowStride(width, stride)),
          bw_(std::min(blockWidth, width)),
          bh_(std::min(blockHeight, height)),
          cols_(width / bw_ + (width % bw_ != 0 ? 1 : 0)),
          rows_(height / bh_ + (height % bh_ != 0 ? 1 : 0))
    {}
    ~BlockGrid() { std::free(levels_); }
    // The grid owns levels_, and a copy would free it a second time.
    BlockGrid(const BlockGrid&) = delete;
    BlockGrid& operator=(const BlockGrid&) = delete;

    // First pass: the levels of every block and the means. False when out of memory.
    bool Measure(const uint8_t* image)
    {
        const size_t blocks = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
        // Keeps the byte count of the allocation from wrapping around.
        if (blocks > SIZE_MAX / sizeof(BlockLevels)) return false;
        levels_ = static_cast<BlockLevels*>(CoreAlloc(blocks * sizeof(BlockLevels)));
        if (levels_ == nullptr) return false;
        uint64_t sumMid = 0, sumContrast = 0;
        size_t index = 0;
        ForEachBlock([&](size_t offset, int32_t w, int32_t h) {
            // Starting at the opposite extremes lets the first pixel replace both values; each
            // block holds at least one pixel.
            uint8_t lo = 255, hi = 0;
            const uint8_t* row = image + offset;
            for (int32_t y = 0; y < h; ++y, row += stride_) {
                for (int32_t x = 0; x < w; ++x) {
                    lo = std::min(lo, row[x]);
                    hi = std::max(hi, row[x]);
                }
            }
            levels_[index++] = {lo, hi};
            sumMid += (static_cast<unsigned>(hi) + lo) / 2;
            sumContrast += static_cast<unsigned>(hi - lo);
        });
        // Positive sizes give at least one block, so the divisor is not 0. Both means are rounded
        // down.
        meanMid_ = static_cast<unsigned>(sumMid / blocks);
        meanContrast_ = static_cast<unsigned>(sumContrast / blocks);
        return true;
    }

    // Calls fn(offset of the block's first pixel, block width, block height) in row order.
    template<class Fn>
    void ForEachBlock(Fn&& fn) const
    {
        for (int32_t r = 0; r < rows_; ++r) {
            const int32_t y0 = r * bh_;
            const int32_t h = std::min(bh_, height_ - y0);
            for (int32_t c = 0; c < cols_; ++c) {
                const int32_t x0 = c * bw_;
                const int32_t w = std::min(bw_, width_ - x0);
                fn(static_cast<size_t>(y0) * stride_ + static_cast<size_t>(x0), w, h);
            }
        }
    }

    const BlockLevels& Levels(size_t index) const { return levels_[index]; }
    // The comparison is strict, so when all blocks have equal contrast none is flat. In a uniform
    // image of level 100 the mean contrast is 0, each block takes mid level 100, no pixel lies
    // below it and the whole image becomes atOrAbove.
    bool IsFlat(const BlockLevels& l) const { return static_cast<unsigned>(l.highest - l.lowest) < meanContrast_; }
    // Even the block's brightest pixel must lie below the mean mid level.
    bool IsDark(const BlockLevels& l) const { return l.highest < meanMid_; }
    size_t Stride() const { return stride_; }

    // The threshold the map gives every pixel of a block.
    uint8_t MapThreshold(const BlockLevels& l) const
    {
        // With a contrast at or above the mean, the mid level splits the block. A flat dark block
        // with highest level 60 gets 84, above all its pixels, so they become below. A flat bright
        // block with levels 170 to 200 gets 176, so its pixels under 176 still become below,
        // whereas BinarizeByBlocks fills such a block with atOrAbove. The tests against 231 and 24
        // keep the byte from wrapping.
        if (!IsFlat(l)) return static_cast<uint8_t>((static_cast<unsigned>(l.highest) + l.lowest) / 2);
        if (IsDark(l)) return l.highest >= 231 ? 255 : static_cast<uint8_t>(l.highest + 24);
        return l.highest <= 24 ? 0 : static_cast<uint8_t>(l.highest - 24);
    }

private:
    int32_t width_, height_;
    size_t stride_;
    int32_t bw_, bh_, cols_, rows_;
    BlockLevels* levels_ = nullptr;
    unsigned meanMid_ = 0, meanContrast_ = 0;
};

bool GridArgumentsOk(const void* image, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight)
{
    return image != nullptr && width > 0 && height > 0 && blockWidth > 0 && blockHeight > 0;
}

// Each pixel is read before the same position is written, so in and out may be the same buffer.
// Bytes between the width and the stride are left alone.
void ThresholdInto(const uint8_t* in, uint8_t* out, int32_t width, int32_t height, size_t stride, uint8_t threshold,
                   uint8_t below, uint8_t atOrAbove)
{
    for (int32_t y = 0; y < height; ++y, in += stride, out += stride) {
        for (int32_t x = 0; x < width; ++x) out[x] = in[x] < threshold ? below : atOrAbove;
    }
}

}  // namespace

int BlockHistogram(const uint8_t* image, int32_t width, int32_t height, int32_t stride, uint32_t* histogram)
{
    if (image == nullptr || histogram == nullptr || width <= 0 || height <= 0) return kCoreBadArgument;
    // Clearing first means the counts of successive calls do not add up.
    std::memset(histogram, 0, 256 * sizeof(uint32_t));
    const size_t s = RowStride(width, stride);
    for (int32_t y = 0; y < height; ++y, image += s) {
        for (int32_t x = 0; x < width; ++x) ++histogram[image[x]];
    }
    return kCoreOk;
}

int HistogramMidLevel(const uint32_t* histogram, int32_t* highest, int32_t* lowest)
{
    int32_t lo = 0, hi = 255;
    if (histogram != nullptr) {
        while (lo < 256 && histogram[lo] == 0) ++lo;
        // With no occupied counter lo returns to 0, the downward search runs past it and hi keeps
        // its initial 255.
        if (lo == 256) lo = 0;
        int32_t h = 255;
        while (h >= lo && histogram[h] == 0) --h;
        if (h >= lo) hi = h;
    }
    if (highest != nullptr) *highest = hi;
    if (lowest != nullptr) *lowest = lo;
    return (hi + lo) / 2;
}

int ThresholdBlock(uint8_t* image, int32_t width, int32_t height, int32_t stride, uint8_t threshold, uint8_t below,
                   uint8_t atOrAbove)
{
    if (image == nullptr || width <= 0 || height <= 0) return kCoreBadArgument;
    ThresholdInto(image, image, width, height, RowStride(width, stride), threshold, below, atOrAbove);
    return kCoreOk;
}

int BinarizeByBlocks(uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                     int32_t blockHeight, uint8_t below, uint8_t atOrAbove)
{
    if (!GridArgumentsOk(image, width, height, blockWidth, blockHeight)) return kCoreBadArgument;
    BlockGrid grid(width, height, stride, blockWidth, blockHeight);
    // The levels of all blocks are taken before any pixel is written, because the means depend on
    // the whole image and the next pass overwrites it.
    if (!grid.Measure(image)) return kCoreNoMemory;
    size_t index = 0;
    grid.ForEachBlock([&](size_t offset, int32_t w, int32_t h) {
        const BlockLevels& l = grid.Levels(index++);
        uint8_t* block = image + offset;
        if (grid.IsFlat(l)) {
            const uint8_t value = grid.IsDark(l) ? below : atOrAbove;
            for (int32_t y = 0; y < h; ++y, block += grid.Stride()) std::memset(block, value, static_cast<size_t>(w));
        } else {
            // Levels 40 and 201 give 241 / 2 = 120; a pixel of exactly 120 becomes atOrAbove.
            const uint8_t mid = static_cast<uint8_t>((static_cast<unsigned>(l.highest) + l.lowest) / 2);
            ThresholdInto(block, block, w, h, grid.Stride(), mid, below, atOrAbove);
        }
    });
    return kCoreOk;
}

int BuildThresholdMap(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                      int32_t blockHeight, int32_t /*reserved*/, uint8_t* map)
{
    if (!GridArgumentsOk(image, width, height, blockWidth, blockHeight) || map == nullptr) {
        return kCoreBadArgument;
    }
    BlockGrid grid(width, height, stride, blockWidth, blockHeight);
    if (!grid.Measure(image)) return kCoreNoMemory;
    size_t index = 0;
    grid.ForEachBlock([&](size_t offset, int32_t w, int32_t h) {
        const uint8_t t = grid.MapThreshold(grid.Levels(index++));
        uint8_t* block = map + offset;
        // Only the block's own width is filled, so map bytes between the width and the stride keep
        // their old content.
        for (int32_t y = 0; y < h; ++y, block += grid.Stride()) std::memset(block, t, static_cast<size_t>(w));
    });
    return kCoreOk;
}

int BinarizeWithMap(const uint8_t* image, const uint8_t* map, uint8_t* output, int32_t width, int32_t height,
                    int32_t stride, uint8_t below, uint8_t atOrAbove)
{
    if (image == nullptr || map == nullptr || output == nullptr || width <= 0 || height <= 0) {
        return kCoreBadArgument;
    }
    const size_t s = RowStride(width, stride);
    for (int32_t y = 0; y < height; ++y, image += s, map += s, output += s) {
        // Both inputs are read before the write at the same position, so output may also be the
        // image or the map.
        for (int32_t x = 0; x < width; ++x) output[x] = image[x] < map[x] ? below : atOrAbove;
    }
    return kCoreOk;
}

int BinarizeWithBlockThresholds(const uint8_t* image, int32_t width, int32_t height, int32_t stride, int32_t blockWidth,
                                int32_t blockHeight, uint8_t* output, uint8_t below, uint8_t atOrAbove)
{
    if (!GridArgumentsOk(image, width, height, blockWidth, blockHeight) || output == nullptr) {
        return kCoreBadArgument;
    }
    BlockGrid grid(width, height, stride, blockWidth, blockHeight);
    if (!grid.Measure(image)) return kCoreNoMemory;
    size_t index = 0;
    grid.ForEachBlock([&](size_t offset, int32_t w, int32_t h) {
        const uint8_t t = grid.MapThreshold(grid.Levels(index++));
        // Measure has already read the whole image, so overwriting it through output cannot change
        // a later block's threshold.
        ThresholdInto(image + offset, output + offset, w, h, grid.Stride(), t, below, atOrAbove);
    });
    return kCoreOk;
}

}  // namespace pyxora
