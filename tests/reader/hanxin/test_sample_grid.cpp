// Module sampling judged by the module error rate against the zint matrix.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "hanxin/hx_entry.h"
#include "hanxin/hx_sample.h"
#include "hanxin/hx_tables.h"
#include "test_entry_frames.h"

namespace pyxora {
namespace {

using hxframes::Shot;

// The first candidate of the frame that holds all four corners.
std::optional<HanXinCandidate> FullCandidate(synth::Gray& g)
{
    // Runs the detection steps in order: the scanner collects finder centres, and the candidates
    // are built from those centres. Each array is set up with the size of the element it will
    // hold, which must match the type it is read as.
    GrowArray centres, candidates;
    GrowArrayInit(&centres, sizeof(ImagePoint));
    GrowArrayInit(&candidates, sizeof(HanXinCandidate));
    HanXinFinderScanner scanner(g.pixels.data(), g.width, g.height, g.width);
    scanner.CollectFinderCentres(&centres);
    HanXinBuildCandidates(g.pixels.data(), g.width, g.height, g.width, &centres, &candidates);
    std::optional<HanXinCandidate> out;
    // Stops at the first match. A corner with x = -1 is one that was not found. The candidate is
    // copied into the optional, so it outlives the array freed below.
    for (size_t i = 0; i < candidates.count && !out; ++i) {
        const HanXinCandidate& c = GrowArrayItems<HanXinCandidate>(candidates)[i];
        if (c.R[0].x != -1 && c.R[1].x != -1 && c.R[2].x != -1 && c.R[3].x != -1) out = c;
    }
    GrowArrayFree(&centres);
    GrowArrayFree(&candidates);
    return out;
}

// The version must be one the table holds, because the record found is used directly.
HanXinGridShape ShapeOf(int version)
{
    const HanXinVersionInfo* info = HanXinVersionTable::Instance().Find(version, 0);
    return HanXinGridShape{info->size, info->r, info->k, info->m};
}

// Both arrays have size * size entries and share one index: points[i] is the place in the image
// where modules[i] was read.
struct Sampled {
    bool ok = false;
    std::vector<ImagePoint> points;
    std::vector<uint8_t> modules;
};

// A nonzero width narrows the image the sampler may read, while the row stride stays g.width, so
// the rows still line up.
Sampled Sample(const synth::Gray& g, const HanXinCandidate& c, int version, int width = 0)
{
    const HanXinGridShape shape = ShapeOf(version);
    Sampled s;
    // The sampler writes through raw pointers, so both arrays need their full size before the
    // call.
    s.points.resize(size_t(shape.size) * size_t(shape.size));
    s.modules.resize(s.points.size());
    s.ok = SampleHanXinGrid(g.pixels.data(), width > 0 ? width : g.width, g.height, g.width, c, shape, s.points.data(),
                            s.modules.data());
    return s;
}

// Removes corner k from a candidate, with the edge points of its two sides.
HanXinCandidate WithoutCorner(HanXinCandidate c, int k)
{
    c.R[k] = ImagePoint{-1, -1};
    // Side s owns edge[2s] and edge[2s + 1], and corner k joins sides k - 1 and k. For k = 0 these
    // are sides 3 and 0, so entries 6, 7, 0 and 1 are cleared; points left there would still
    // describe the lost corner.
    const int before = (k + 3) % 4;
    for (int side : {before, k}) c.edge[2 * side] = c.edge[2 * side + 1] = ImagePoint{-1, -1};
    return c;
}

TEST(SampleGrid, SmallVersionsWithEachCornerMissingInTurn)
{
    for (int version = 1; version <= 3; ++version) {
        const synth::Modules m = hxframes::Symbol(version);
        for (const Shot& shot : {Shot{4, 0}, Shot{6, 20, 0, 0.6, 5}}) {
            synth::Gray g = hxframes::Binarised(hxframes::Render(m, shot));
            const std::optional<HanXinCandidate> full = FullCandidate(g);
            ASSERT_TRUE(full) << version;
            // With all four corners the reading must be perfect. This sets the baseline, so errors
            // in the loop below come from the missing corner alone.
            const Sampled all = Sample(g, *full, version);
            ASSERT_TRUE(all.ok);
            EXPECT_EQ(hxframes::ModuleErrors(m, all.modules.data()), 0) << version;
            for (int k = 0; k < 4; ++k) {
                // Works on a copy of the candidate, so each round lacks one corner only. Three
                // corners must still locate the grid, with at most two wrong modules.
                const Sampled s = Sample(g, WithoutCorner(*full, k), version);
                ASSERT_TRUE(s.ok) << version << " corner " << k;
                EXPECT_LE(hxframes::ModuleErrors(m, s.modules.data()), 2)
                    << version << " corner " << k << " angle " << shot.angle;
            }
        }
    }
}

TEST(SampleGrid, LargerVersionsUnderTiltBlurAndNoise)
{
    struct Case {
        int version;
        Shot shot;
    };
    const Case cases[] = {
        {4, {6, 20, 0.3, 0.8, 8}},  {5, {6, 300, 0.25, 0.7, 8}}, {10, {5, 10, 0.3, 0.7, 6}},
        {20, {4, 5, 0.25, 0.6, 6}}, {40, {3, 3, 0.2, 0.5, 5}},   {84, {2, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        const synth::Modules m = hxframes::Symbol(c.version);
        synth::Gray g = hxframes::Binarised(hxframes::Render(m, c.shot));
        const std::optional<HanXinCandidate> full = FullCandidate(g);
        ASSERT_TRUE(full) << c.version;
        const Sampled s = Sample(g, *full, c.version);
        ASSERT_TRUE(s.ok) << c.version;
        // The limit scales with the symbol: under 1 percent means at most 8 wrong modules of the
        // 841 in version 4, and at most 357 of the 35721 in version 84.
        const double rate = double(hxframes::ModuleErrors(m, s.modules.data())) / double(m.cols * m.rows);
        EXPECT_LT(rate, 0.01) << "version " << c.version;
    }
}

TEST(SampleGrid, CentresOutsideTheImageReadLightAndUnlocatableCandidatesFail)
{
    const int version = 2;
    const synth::Modules m = hxframes::Symbol(version);
    synth::Gray g = hxframes::Binarised(hxframes::Render(m, Shot{4, 0}));
    const std::optional<HanXinCandidate> full = FullCandidate(g);
    ASSERT_TRUE(full);
    // The image ends in the middle of the symbol: the cut-off modules read light.
    const int cut = full->R[0].x + 20;
    // The candidate was found in the whole image, so the grid still reaches past the cut. The
    // pixels there exist in memory, and only the width tells the sampler to ignore them.
    const Sampled s = Sample(g, *full, version, cut);
    ASSERT_TRUE(s.ok);
    int outside = 0;
    for (size_t i = 0; i < s.points.size(); ++i) {
        if (s.points[i].x < cut) continue;
        ++outside;
        EXPECT_EQ(s.modules[i], 0);
    }
    // Makes sure the loop really checked cut-off modules, more than 100 of the 625 in version 2.
    EXPECT_GT(outside, 100);

    HanXinCandidate lost = *full;
    // Two opposite corners are left. One missing corner can be made up for, as the first test
    // shows, but two cannot.
    lost.R[1] = lost.R[3] = ImagePoint{-1, -1};
    EXPECT_FALSE(Sample(g, lost, version).ok);
    // An empty image must be refused before anything is written, since both output pointers are
    // null here.
    EXPECT_FALSE(SampleHanXinGrid(g.pixels.data(), 0, g.height, g.width, *full, ShapeOf(version), nullptr, nullptr));
}

}  // namespace
}  // namespace pyxora

namespace pyxora {
namespace {

// Paper bent over a cylinder moves the middle of the symbol off any single perspective map; the
// alignment crossings carry each block to its place.
TEST(SampleGrid, BentSymbolsFollowTheirAlignmentCrossings)
{
    // The version to draw, with the two values handed to DrawBent.
    struct Case {
        int version;
        double module, bulge;
    };
    for (const Case& c : {Case{60, 3, 1.0}, Case{20, 5, 0.6}}) {
        const synth::Modules m = hxframes::Symbol(c.version);
        synth::Gray g(640, 480, 235);
        synth::DrawBent(g, m, c.module, c.bulge);
        g = hxframes::Binarised(g);
        const std::optional<HanXinCandidate> full = FullCandidate(g);
        ASSERT_TRUE(full) << c.version;
        const Sampled s = Sample(g, *full, c.version);
        ASSERT_TRUE(s.ok);
        // Under 1 percent allows at most 198 wrong modules of 19881 for version 60 and 37 of 3721
        // for version 20. A grid that drifts off the bent middle would misread far more.
        const double rate = double(hxframes::ModuleErrors(m, s.modules.data())) / double(m.cols * m.rows);
        EXPECT_LT(rate, 0.01) << "version " << c.version;
    }
}

}  // namespace
}  // namespace pyxora
