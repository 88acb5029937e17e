/*
 * Checks the histogram helpers, the fixed threshold and the block-wise binarisers, which give dark
 * and light output from thresholds worked out per block. There are three routes to the same
 * picture: a threshold map applied in a second step, a direct pass into another buffer, and a pass
 * in place. RunAll sends one image through all of them and checks return codes and row padding;
 * the tests then compare the results with worked values or with each other. The codes are 0 for
 * success, -5 for bad arguments and -4 when memory runs out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core_alloc_guard.h"
#include "decode/binarize.h"

namespace pyxora {
namespace {

constexpr uint8_t kPad = 0xA5;  // bytes past the width in each row; never written

// The whole buffer, stride * height bytes, starts as kPad and then just the visible pixels get the
// value, so a write past the width shows up later. Copies own their pixels, which lets a test keep
// an original for comparison.
struct Image {
    int32_t width, height, stride;
    std::vector<uint8_t> px;
    Image(int32_t w, int32_t h, int32_t s, uint8_t value = 0)
        : width(w), height(h), stride(s), px(static_cast<size_t>(s) * h, kPad)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = value;
    }
    // Not range checked: x may run up to stride - 1, which PaddingIntact uses to reach the bytes
    // behind the width.
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * stride + x]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * stride + x]; }
    // Does no clipping; the rectangle must lie inside the image.
    void Fill(int x0, int y0, int w, int h, uint8_t v)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) at(x, y) = v;
    }
    bool PaddingIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < stride; ++x)
                if (at(x, y) != kPad) return false;
        return true;
    }
};

TEST(Histogram, CountsAndMidLevels)
{
    // 12 pixels, one of them changed, leave 11 at level 200; the 6 padding bytes must not be
    // counted.
    Image img(4, 3, 6, 200);
    img.at(1, 1) = 10;
    uint32_t hist[256];
    ASSERT_EQ(BlockHistogram(img.px.data(), 4, 3, 6, hist), 0);
    EXPECT_EQ(hist[200], 11u);
    EXPECT_EQ(hist[10], 1u);
    EXPECT_EQ(hist[kPad], 0u);  // the stride skips the padding

    int32_t hi = -1, lo = -1;
    // Halfway between the lowest and highest level in use, (10 + 200) / 2 = 105; the number of
    // pixels at each level has no weight.
    EXPECT_EQ(HistogramMidLevel(hist, &hi, &lo), 105);
    EXPECT_EQ(hi, 200);
    EXPECT_EQ(lo, 10);

    uint32_t single[256] = {};
    single[200] = 5;
    EXPECT_EQ(HistogramMidLevel(single, &hi, &lo), 200);
    EXPECT_EQ(hi, 200);
    EXPECT_EQ(lo, 200);

    // With no counts the full range 0..255 stands in, and its middle 127.5 is cut to 127.
    uint32_t empty[256] = {};
    EXPECT_EQ(HistogramMidLevel(empty, &hi, &lo), 127);
    EXPECT_EQ(hi, 255);
    EXPECT_EQ(lo, 0);
    // Both level outputs are optional.
    EXPECT_EQ(HistogramMidLevel(single, nullptr, nullptr), 200);

    EXPECT_EQ(BlockHistogram(nullptr, 4, 3, 6, hist), -5);
    EXPECT_EQ(BlockHistogram(img.px.data(), 0, 3, 6, hist), -5);
    EXPECT_EQ(BlockHistogram(img.px.data(), 4, -1, 6, hist), -5);
}

TEST(Threshold, RewritesEveryPixel)
{
    Image img(3, 2, 5);
    const uint8_t values[] = {0, 99, 100, 101, 255, 100};
    for (int i = 0; i < 6; ++i) img.at(i % 3, i / 3) = values[i];
    ASSERT_EQ(ThresholdBlock(img.px.data(), 3, 2, 5, 100, 7, 9), 0);
    // Pixels strictly below the threshold 100 get the first value, 7; those equal to it or above
    // get 9.
    const uint8_t want[] = {7, 7, 9, 9, 9, 9};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.at(i % 3, i / 3), want[i]) << i;
    EXPECT_TRUE(img.PaddingIntact());
    EXPECT_EQ(ThresholdBlock(nullptr, 3, 2, 5, 1, 0, 1), -5);
    EXPECT_EQ(ThresholdBlock(img.px.data(), 3, 0, 5, 1, 0, 1), -5);
}

// Runs the binarisers on `img` with the values 0 and 255: the map, BinarizeWithMap over it, the
// per-block thresholds and BinarizeByBlocks in place; every output keeps the row padding.
struct Outputs {
    Image map, viaMap, blockwise, inPlace;
};
Outputs RunAll(const Image& img, int32_t bw, int32_t bh)
{
    // inPlace starts as a copy of the source because BinarizeByBlocks overwrites its input; the
    // other three are pure outputs.
    Outputs o{Image(img.width, img.height, img.stride), Image(img.width, img.height, img.stride),
              Image(img.width, img.height, img.stride), img};
    // EXPECT is used here since the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(BuildThresholdMap(img.px.data(), img.width, img.height, img.stride, bw, bh, 0, o.map.px.data()), 0);
    EXPECT_EQ(
        BinarizeWithMap(img.px.data(), o.map.px.data(), o.viaMap.px.data(), img.width, img.height, img.stride, 0, 255),
        0);
    EXPECT_EQ(BinarizeWithBlockThresholds(img.px.data(), img.width, img.height, img.stride, bw, bh,
                                          o.blockwise.px.data(), 0, 255),
              0);
    EXPECT_EQ(BinarizeByBlocks(o.inPlace.px.data(), img.width, img.height, img.stride, bw, bh, 0, 255), 0);
    EXPECT_TRUE(o.map.PaddingIntact());
    EXPECT_TRUE(o.viaMap.PaddingIntact());
    EXPECT_TRUE(o.blockwise.PaddingIntact());
    EXPECT_TRUE(o.inPlace.PaddingIntact());
    return o;
}

TEST(Binarize, UniformFrameBecomesAllLight)
{
    const Image img(640, 480, 640, 77);
    // No block has contrast, so the threshold is the level itself, and 77 is not below 77: the
    // frame turns light. Stride equals width, so the loop can run over the buffer without meeting
    // padding.
    Outputs o = RunAll(img, 640 / 16, 480 / 16);
    for (size_t i = 0; i < img.px.size(); ++i) {
        ASSERT_EQ(o.map.px[i], 77);
        ASSERT_EQ(o.viaMap.px[i], 255);
        ASSERT_EQ(o.inPlace.px[i], 255);
    }
}

TEST(Binarize, FlatBlocksGetThresholdsPastTheirLevels)
{
    // Four 4 x 4 blocks. The first is flat; the others have contrast 10.
    struct Case {
        // flat fills the first block; lo and hi alternate in the other three, whose mid level is
        // (lo + hi) / 2.
        uint8_t flat, lo, hi;
        uint8_t wantFlatThreshold, wantFlatPixels;
    };
    // The mean mid includes the flat block: in the first case (3 * 250 + 240) / 4 = 247. A flat
    // block below this mean gets its highest level plus 24, one at or above it gets that level
    // minus 24, both clamped to 0..255. The whole block therefore falls on one side instead of
    // being split by noise.
    const Case cases[] = {
        // Highest 240 below the mean mid (247): dark, threshold min(264, 255) = 255.
        {240, 245, 255, 255, 0},
        // Highest 20 at or above the mean mid (8): light, threshold max(-4, 0) = 0.
        {20, 0, 10, 0, 255},
        // Highest 100 below the mean mid 175 gives 124; the pixels (100) fall below it.
        {100, 195, 205, 124, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flat));
        Image img(8, 8, 11);
        img.Fill(0, 0, 4, 4, c.flat);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (x >= 4 || y >= 4) img.at(x, y) = ((x + y) % 2) ? c.hi : c.lo;
        Outputs o = RunAll(img, 4, 4);
        const uint8_t mid = static_cast<uint8_t>((c.lo + c.hi) / 2);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool flat = x < 4 && y < 4;
                ASSERT_EQ(o.map.at(x, y), flat ? c.wantFlatThreshold : mid) << x << "," << y;
                // The side is relative to the neighbours: level 240 turns dark among brighter
                // blocks, and level 20 turns light among darker ones.
                const uint8_t want = flat ? c.wantFlatPixels : (img.at(x, y) < mid ? 0 : 255);
                ASSERT_EQ(o.viaMap.at(x, y), want) << x << "," << y;
                ASSERT_EQ(o.inPlace.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(Binarize, RemainderFormsOneMoreColumnAndRow)
{
    // 100 x 9 with blocks 6 x 4: 17 columns (the last 4 wide) and 3 rows (the last 1 high).
    // Block (c, r) holds levels base and base + 20 with base = 10c + 3r, so its threshold is base + 10.
    Image img(100, 9, 104);
    // The highest level is 10 * 16 + 3 * 2 + 20 = 186, so nothing wraps in a byte. The alternation
    // puts both levels even into the 4 x 1 corner block.
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int base = 10 * (x / 6) + 3 * (y / 4);
            img.at(x, y) = static_cast<uint8_t>(base + ((x + y) % 2 ? 20 : 0));
        }
    }
    Outputs o = RunAll(img, 6, 4);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Had the last 4 columns joined the block before them, they would not get their own
            // threshold of 170 in the top row, against 160 in column 15.
            ASSERT_EQ(o.map.at(x, y), 10 * (x / 6) + 3 * (y / 4) + 10) << x << "," << y;
        }
    }
}

TEST(Binarize, BlockwiseThresholdsEqualTheMapPath)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(5);
    struct Shape {
        int32_t w, h, stride, bw, bh;
    };
    // In turn: blocks that divide the image exactly; remainders of 5 columns and 1 row with padded
    // rows; a block larger than the image; and blocks of a single pixel, which are flat by nature.
    const Shape shapes[] = {{640, 480, 640, 40, 30}, {101, 77, 109, 6, 4}, {37, 23, 37, 64, 64}, {16, 16, 16, 1, 1}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.w);
        Image img(s.w, s.h, s.stride);
        // Light background with a lighting gradient, dark blobs and noise.
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                int v = 150 + (x * 80) / s.w - (y * 60) / s.h + static_cast<int>(rng() % 21) - 10;
                if (((x / 7) + (y / 5)) % 3 == 0 && x > s.w / 4) v -= 110;
                // A dark blob near the bottom can reach -9 (150 + 20 - 59 - 10 - 110), which would
                // wrap to a bright level without the clamp.
                img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
        // Brings the flat-block rule into play next to blocks with contrast.
        img.Fill(0, 0, s.w / 5 + 1, s.h / 5 + 1, 30);  // a flat dark corner
        Outputs o = RunAll(img, s.bw, s.bh);
        // Compares whole buffers, padding included.
        EXPECT_EQ(o.blockwise.px, o.viaMap.px);
        // In place, over the image itself.
        Image same = img;
        // Source and destination are the same buffer, so thresholds must be taken from pixels that
        // have not been replaced yet; levels read after writing would give another result.
        ASSERT_EQ(BinarizeWithBlockThresholds(same.px.data(), s.w, s.h, s.stride, s.bw, s.bh, same.px.data(), 0, 255),
                  0);
        EXPECT_EQ(same.px, o.viaMap.px);
    }
}

TEST(Binarize, BadSizesAndMissingMemory)
{
    // The decoders pass blocks of width / 16: a 15-pixel wide image gives a block width of 0.
    Image img(15, 40, 15, 90);
    img.at(3, 3) = 10;
    const Image original = img;
    Image map(15, 40, 15, 1), out(15, 40, 15, 1);
    uint8_t* p = img.px.data();
    // 15 / 16 is 0 while 40 / 16 is 2, so the width alone makes the call fail.
    EXPECT_EQ(BuildThresholdMap(p, 15, 40, 15, 15 / 16, 40 / 16, 0, map.px.data()), -5);
    EXPECT_EQ(BinarizeByBlocks(p, 15, 40, 15, 15 / 16, 40 / 16, 0, 255), -5);
    EXPECT_EQ(BinarizeWithBlockThresholds(p, 15, 40, 15, 15 / 16, 40 / 16, out.px.data(), 0, 255), -5);
    EXPECT_EQ(BuildThresholdMap(p, 15, 40, 15, 1, 1, 0, nullptr), -5);
    EXPECT_EQ(BuildThresholdMap(nullptr, 15, 40, 15, 1, 1, 0, map.px.data()), -5);
    EXPECT_EQ(BinarizeByBlocks(p, 0, 40, 15, 1, 1, 0, 255), -5);
    EXPECT_EQ(BinarizeByBlocks(p, 15, 40, 15, 1, -2, 0, 255), -5);
    EXPECT_EQ(BinarizeWithBlockThresholds(p, 15, 40, 15, 2, 2, nullptr, 0, 255), -5);
    EXPECT_EQ(BinarizeWithMap(p, nullptr, out.px.data(), 15, 40, 15, 0, 255), -5);
    EXPECT_EQ(BinarizeWithMap(p, map.px.data(), nullptr, 15, 40, 15, 0, 255), -5);
    EXPECT_EQ(BinarizeWithMap(nullptr, map.px.data(), out.px.data(), 15, 40, 15, 0, 255), -5);
    EXPECT_EQ(BinarizeWithMap(p, map.px.data(), out.px.data(), 15, 0, 15, 0, 255), -5);
    {
        // With no successes granted, the first allocation fails; the scope puts the previous
        // allocator back.
        coretest::FailingAllocator fail;
        EXPECT_EQ(BuildThresholdMap(p, 15, 40, 15, 4, 4, 0, map.px.data()), -4);
        EXPECT_EQ(BinarizeByBlocks(p, 15, 40, 15, 4, 4, 0, 255), -4);
        EXPECT_EQ(BinarizeWithBlockThresholds(p, 15, 40, 15, 4, 4, out.px.data(), 0, 255), -4);
    }
    // Both kinds of failure leave the buffers untouched, even for the in-place call, so a caller
    // still has its image after an error.
    EXPECT_EQ(img.px, original.px);
    EXPECT_EQ(map.px, std::vector<uint8_t>(map.px.size(), 1));
    EXPECT_EQ(out.px, std::vector<uint8_t>(out.px.size(), 1));
}

}  // namespace
}  // namespace pyxora
