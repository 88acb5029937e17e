// The second reading of a sampled grid from the grey image: thresholds that follow the lighting
// across the symbol, lone modules under blur, no reading without contrast, centres outside the
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hanxin/hx_local_threshold.h"

namespace pyxora {
namespace {

constexpr int kSize = 48;

// A size x size grid of one-pixel modules (module (r, c) at pixel (c, r)) with a fixed scatter of
// dark modules; dark and light levels both rise by `slope` per column.
struct Fixture {
    std::vector<uint8_t> truth, pixels;
    std::vector<HxPointF> points;

    explicit Fixture(int slope, int dark = 30, int gap = 60)
        : truth(size_t(kSize) * kSize), pixels(size_t(kSize) * kSize), points(size_t(kSize) * kSize)
    {
        uint32_t state = 12345;
        for (int r = 0; r < kSize; ++r)
            for (int c = 0; c < kSize; ++c) {
                state = state * 1103515245u + 12345u;
                const size_t i = size_t(r) * kSize + size_t(c);
                truth[i] = (state >> 16) % 3 == 0 ? 1 : 0;
                pixels[i] = uint8_t(dark + slope * c + (truth[i] ? 0 : gap));
                points[i] = HxPointF{double(c), double(r)};
            }
    }
    ImageView View() const { return {pixels.data(), kSize, kSize, kSize}; }
};

TEST(LocalThreshold, FollowsLightingThatNoSingleThresholdSplits)
{
    const Fixture f(3);
    // The light modules of the first column are darker than the dark ones of the last.
    int lightLeft = 0, darkRight = 255;
    for (int r = 0; r < kSize; ++r) {
        const size_t left = size_t(r) * kSize, right = left + kSize - 1;
        if (!f.truth[left]) lightLeft = std::max<int>(lightLeft, f.pixels[left]);
        if (f.truth[right]) darkRight = std::min<int>(darkRight, f.pixels[right]);
    }
    ASSERT_LT(lightLeft, darkRight);
    std::vector<uint8_t> modules(f.truth.size(), 7);
    ASSERT_TRUE(ThresholdModulesLocally(f.View(), f.points.data(), kSize, modules.data()));
    EXPECT_EQ(modules, f.truth);
}

// Modules blurred into each other on the grid: each centre holds 48 % of its own level and 52 % of
// its four neighbours'. The left half is dark with lone light modules, the right half light with
// lone dark ones; a lone dark module ends up lighter than a lone light one, so where the halves
// meet no threshold of the levels alone splits them.
TEST(LocalThreshold, SeparatesLoneModulesOfABlurredGrid)
{
    Fixture f(0);
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            const bool lone = r % 3 == 1 && c % 3 == 1;
            f.truth[size_t(r) * kSize + size_t(c)] = (c < kSize / 2) != lone ? 1 : 0;
        }
    auto level = [&](int r, int c) {
        r = std::clamp(r, 0, kSize - 1), c = std::clamp(c, 0, kSize - 1);
        return f.truth[size_t(r) * kSize + size_t(c)] ? 40.0 : 200.0;
    };
    int loneDark = 0, loneLight = 255;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            const double around = level(r - 1, c) + level(r + 1, c) + level(r, c - 1) + level(r, c + 1);
            const size_t i = size_t(r) * kSize + size_t(c);
            f.pixels[i] = uint8_t(std::lround(0.48 * level(r, c) + 0.13 * around));
            if (r % 3 == 1 && c % 3 == 1) {
                if (f.truth[i]) loneDark = std::max<int>(loneDark, f.pixels[i]);
                if (!f.truth[i]) loneLight = std::min<int>(loneLight, f.pixels[i]);
            }
        }
    ASSERT_GT(loneDark, loneLight);
    std::vector<uint8_t> modules(f.truth.size(), 7);
    ASSERT_TRUE(ThresholdModulesLocally(f.View(), f.points.data(), kSize, modules.data()));
    EXPECT_EQ(modules, f.truth);
}

TEST(LocalThreshold, NoContrastLeavesTheModulesAlone)
{
    const Fixture flat(0, 120, 4);  // four grey levels between dark and light: noise, not modules
    std::vector<uint8_t> modules(flat.truth.size(), 7);
    EXPECT_FALSE(ThresholdModulesLocally(flat.View(), flat.points.data(), kSize, modules.data()));
    EXPECT_EQ(modules, std::vector<uint8_t>(flat.truth.size(), 7));
    EXPECT_FALSE(ThresholdModulesLocally(ImageView{}, flat.points.data(), kSize, modules.data()));
    EXPECT_FALSE(ThresholdModulesLocally(flat.View(), flat.points.data(), 0, modules.data()));
}

TEST(LocalThreshold, CentresOutsideTheImageReadLight)
{
    Fixture f(0);
    for (int r = 0; r < kSize; ++r) {
        f.points[size_t(r) * kSize] = HxPointF{-3, double(r)};
        f.points[size_t(r) * kSize + 1] = HxPointF{1, kSize + 0.6};
    }
    std::vector<uint8_t> modules(f.truth.size(), 7);
    ASSERT_TRUE(ThresholdModulesLocally(f.View(), f.points.data(), kSize, modules.data()));
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            const size_t i = size_t(r) * kSize + size_t(c);
            EXPECT_EQ(modules[i], c < 2 ? 0 : f.truth[i]) << r << ", " << c;
        }
}

}  // namespace
}  // namespace pyxora
