// Symbols of small modules (2 to 3 pixels), turned and tilted: the square search for corner
// patterns too small for the finder search, the candidates and function information through the
// corner map, and whole frames through the image entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hanxin/hx_entry.h"
#include "hanxin/hx_finders.h"
#include "hanxin/hx_locate.h"
#include "hanxin/hx_module.h"
#include "hanxin/hx_sample.h"
#include "hanxin/hx_small_finders.h"
#include "hanxin/hx_small_round.h"
#include "test_entry_frames.h"

namespace pyxora {
namespace {

using hxframes::Shot;

int64_t StandingClock()
{
    return 0;
}

std::string Decode(synth::Gray g)
{
    DecodeImage image;
    image.width = g.width;
    image.height = g.height;
    image.stride = g.width;
    image.pixels = g.pixels.data();
    DecodeResult* results = nullptr;
    const int32_t code = HanXinDecode(nullptr, nullptr, &image, &results, nullptr);
    if (code != 0) {
        std::string failed = "#";
        return failed += std::to_string(code);
    }
    std::string text(results->text, size_t(results->length));
    HanXinFreeResults(results, 1);
    return text;
}

std::vector<ImagePoint> Centres(const GrowArray& a)
{
    const ImagePoint* p = GrowArrayItems<ImagePoint>(a);
    return std::vector<ImagePoint>(p, p + a.count);
}

// How many of the four corner centres have a found centre within 2 pixels.
int CornersFound(const std::array<ImagePoint, 4>& corners, const std::vector<ImagePoint>& found)
{
    int hits = 0;
    for (const ImagePoint& c : corners) {
        bool near = false;
        for (const ImagePoint& f : found) near = near || std::hypot(f.x - c.x, f.y - c.y) <= 2.0;
        hits += near ? 1 : 0;
    }
    return hits;
}

struct SmallShot {
    int version;
    Shot shot;
    const char* why;
};

// Each row failed before the square search and the corner map: the far corner patterns of a tilted
// 2 px symbol hold fewer pixels than the finder search's regions, and at 45 degrees even 3 px rows
// and columns cross the thin arms in runs too coarse for its ratios.
const SmallShot kShots[] = {
    {14, {2, 30, 0.15, 0, 0}, "2 px turned 30 degrees, tilted"},
    {14, {2, 45, 0.15, 0, 0}, "2 px turned 45 degrees, tilted"},
    {14, {2, 60, 0.15, 0, 0}, "2 px turned 60 degrees, tilted"},
    {5, {2, 45, 0.15, 0, 0}, "a small symbol at 2 px, 45 degrees, tilted"},
    {5, {3, 45, 0, 0, 0}, "3 px at exactly 45 degrees"},
};

TEST(HanXinSmallFinders, FindsTheCornersTheFinderSearchMisses)
{
    for (const SmallShot& s : kShots) {
        SCOPED_TRACE(s.why);
        const synth::Modules m = hxframes::Symbol(s.version);
        const synth::Gray g = hxframes::Binarised(hxframes::Render(m, s.shot));
        const auto corners = hxframes::CornerCentres(m, s.shot, g);

        GrowArray centres;
        ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
        HanXinFinderScanner scanner(g.pixels.data(), g.width, g.height, g.width);
        scanner.CollectFinderCentres(&centres);
        EXPECT_LT(CornersFound(corners, Centres(centres)), 4) << "the finder search alone finds all four";
        EXPECT_GT(CollectSmallFinderCentres(HxImage{g.pixels.data(), g.width, g.height, g.width}, &centres), 0);
        EXPECT_EQ(CornersFound(corners, Centres(centres)), 4);
        GrowArrayFree(&centres);
    }
}

TEST(HanXinSmallFinders, NoSquaresInFramesWithoutASymbol)
{
    for (const synth::Gray& frame : {synth::TextPage(640, 480), synth::Gray(640, 480)}) {
        const synth::Gray g = hxframes::Binarised(frame);
        GrowArray centres;
        ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
        EXPECT_EQ(CollectSmallFinderCentres(HxImage{g.pixels.data(), g.width, g.height, g.width}, &centres), 0);
        GrowArrayFree(&centres);
    }
}

TEST(HanXinSmallFinders, ProfileNeedsTheLOfThePattern)
{
    // A lone square with a light ring but no arms, and the square of a real pattern.
    synth::Modules lone;
    lone.cols = lone.rows = 9;
    lone.dark.assign(81, 0);
    for (int r = 3; r < 6; ++r)
        for (int c = 3; c < 6; ++c) lone.dark[size_t(r) * 9 + size_t(c)] = 1;
    const Shot shot{2, 30, 0, 0, 0};
    const synth::Gray g = hxframes::Binarised(hxframes::Render(lone, shot));
    const auto centre = hxframes::ImageOf(lone, shot, g, 4.5, 4.5);
    EXPECT_FALSE(SmallFinderProfile(HxImage{g.pixels.data(), g.width, g.height, g.width}, centre[0], centre[1], 2));

    const synth::Modules m = hxframes::Symbol(3);
    const synth::Gray s = hxframes::Binarised(hxframes::Render(m, shot));
    const auto r0 = hxframes::ImageOf(m, shot, s, 5.5, 5.5);
    EXPECT_TRUE(SmallFinderProfile(HxImage{s.pixels.data(), s.width, s.height, s.width}, r0[0], r0[1], 2));
}

// A binarised frame tiled with corner patterns of 2 px modules: thousands of squares that pass the
// ring and ray tests, each costing the search its rays.
synth::Gray TiledCornerPatterns(int width, int height)
{
    static const char* const kPattern[7] = {"1111111", "1000000", "1011111", "1010000",
                                            "1010111", "1010111", "1010111"};
    synth::Gray g(width, height, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int mx = (x / 2) % 8, my = (y / 2) % 8;
            if (mx < 7 && my < 7 && kPattern[my][mx] == '1') g.pixels[size_t(y) * size_t(width) + size_t(x)] = 0;
        }
    return g;
}

TEST(HanXinSmallFinders, BuffersKeptOnTheThreadServeFramesOfAnySize)
{
    // The region search keeps its buffers from frame to frame: a frame read after a wider, a
    // narrower and an odd-sized one (stride beyond the width) finds the same squares as when read
    // first; so does one read after a full-HD checkerboard, whose million regions make the search
    // give its buffers back.
    const Shot shot{2, 30, 0.15, 0, 0};
    const synth::Gray g = hxframes::Binarised(hxframes::Render(hxframes::Symbol(14), shot));
    auto collect = [](const synth::Gray& frame, int stride) {
        std::vector<uint8_t> wide(size_t(stride) * size_t(frame.height), 0);
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(frame.pixels.begin() + ptrdiff_t(y) * frame.width, frame.width,
                        wide.begin() + ptrdiff_t(y) * stride);
        GrowArray centres;
        EXPECT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
        CollectSmallFinderCentres(HxImage{wide.data(), frame.width, frame.height, stride}, &centres);
        std::vector<ImagePoint> found = Centres(centres);
        GrowArrayFree(&centres);
        return found;
    };
    const std::vector<ImagePoint> first = collect(g, g.width);
    ASSERT_GE(first.size(), 4u);
    synth::Gray checkerboard(1920, 1080, 255);
    for (int y = 0; y < checkerboard.height; ++y)
        for (int x = (y & 1); x < checkerboard.width; x += 2)
            checkerboard.pixels[size_t(y) * size_t(checkerboard.width) + size_t(x)] = 0;
    const synth::Gray others[] = {TiledCornerPatterns(1000, 300), TiledCornerPatterns(37, 23), checkerboard};
    for (const synth::Gray& other : others) {
        // The tiled frames hold squares; the checkerboard, only single pixels.
        EXPECT_EQ(collect(other, other.width + 5).empty(), &other == &others[2]);
        const std::vector<ImagePoint> again = collect(g, g.width + 3);
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i].x, first[i].x);
            EXPECT_EQ(again[i].y, first[i].y);
        }
    }
}

TEST(HanXinSmallFinders, ASpentBudgetEndsTheSquareSearch)
{
    const synth::Gray g = TiledCornerPatterns(640, 480);
    const HxImage image{g.pixels.data(), g.width, g.height, g.width};
    GrowArray centres;
    ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
    ASSERT_GT(CollectSmallFinderCentres(image, &centres), 0) << "the frame holds squares that pass";
    GrowArrayClear(&centres);

    // The budget is asked while the search works, not only before it: spent after the first
    // question, the round appends no squares and asks again no more than a few times.
    struct Asked {
        int calls = 0;
    } asked;
    HxSmallRound round;
    round.pixels = g.pixels.data();
    round.width = g.width;
    round.height = g.height;
    round.stride = g.width;
    round.centres = &centres;
    round.overBudget = [](void* self) { return ++static_cast<Asked*>(self)->calls > 1; };
    round.context = &asked;
    std::string text;
    EXPECT_EQ(DecodeSmallModuleRound(round, &text), -2);
    EXPECT_EQ(centres.count, 0u) << "the square search ran on after the budget was spent";
    EXPECT_LE(asked.calls, 3);
    GrowArrayFree(&centres);
}

TEST(HanXinSmallCandidates, QuadOfCornersIsLocatedThroughTheCornerMap)
{
    // At 2 px, turned 45 degrees and tilted, the profile measures between the centres fail; the quad
    // of the four corner centres still gives the symbol, and its function information is read
    // through the corners' map.
    const int version = 14;
    const Shot shot{2, 45, 0.15, 0, 0};
    const synth::Modules m = hxframes::Symbol(version);
    const synth::Gray g = hxframes::Binarised(hxframes::Render(m, shot));
    const auto corners = hxframes::CornerCentres(m, shot, g);

    HanXinCandidateBuilder builder(g.pixels.data(), g.width, g.height, g.width);
    GrowArray candidates;
    ASSERT_TRUE(GrowArrayInit(&candidates, sizeof(HanXinCandidate)));
    const ImagePoint shuffled[4] = {corners[2], corners[0], corners[3], corners[1]};
    EXPECT_EQ(builder.CandidatesFromCornerQuad(shuffled, &candidates), 4);
    int located = 0;
    for (size_t i = 0; i < candidates.count; ++i) {
        const HanXinCandidate& c = GrowArrayItems<HanXinCandidate>(candidates)[i];
        int v = 0, level = 0, mask = 0;
        EXPECT_FALSE(LocateHanXinCandidate(g.pixels.data(), g.width, g.height, g.width, c, &v, &level, &mask))
            << "no sides were measured";
        HanXinLocation at[4];
        const int found = LocateHanXinByCorners(g.pixels.data(), g.width, g.height, g.width, c, at, 4);
        if (c.R[0].x == corners[0].x && c.R[0].y == corners[0].y) {
            ASSERT_GE(found, 1);
            EXPECT_EQ(at[0].version, version);
            ++located;
        }
    }
    EXPECT_EQ(located, 1) << "one of the four turns is the symbol's";
    // A quad whose squares disagree in size, or whose corners are too close, gives nothing.
    const ImagePoint close[4] = {corners[0],
                                 {corners[0].x + 8, corners[0].y},
                                 {corners[0].x + 8, corners[0].y + 8},
                                 {corners[0].x, corners[0].y + 8}};
    EXPECT_EQ(builder.CandidatesFromCornerQuad(close, &candidates), -2);
    GrowArrayFree(&candidates);
}

TEST(HanXinSmallCandidates, WeakFourthCornerPlacedThroughTheOuterEdges)
{
    // The upper-right pattern painted out of a tilted 2 px symbol: the three others place it
    // affinely modules away; the two outer edges that meet there place it within a module.
    const int version = 10, n = 21 + 2 * version;
    const Shot shot{2, 30, 0.15, 0, 0};
    const synth::Modules m = hxframes::Covered(hxframes::Symbol(version, "Edges", 4), {1});
    const synth::Gray g = hxframes::Binarised(hxframes::Render(m, shot));
    const auto corners = hxframes::CornerCentres(m, shot, g);
    HanXinCandidate three{};
    ClearCandidateEdges(&three);
    three.R[0] = corners[0];
    three.R[1] = ImagePoint{-1, -1};
    three.R[2] = corners[2];
    three.R[3] = corners[3];
    // The drawing's pixel x covers [x, x + 1); the decoder's pixel x is centred on x.
    const auto exact = hxframes::ImageOf(m, shot, g, n - 5.5, 5.5);
    const double ex = exact[0] - 0.5, ey = exact[1] - 0.5;
    const double module = 2 * (1 - 0.15);  // the far side's

    HxPointF affine[4];
    ASSERT_TRUE(HanXinCornerCentres(three, n, affine));
    EXPECT_GT(std::hypot(affine[1].x - ex, affine[1].y - ey), 2 * module);
    HanXinCandidate four{};
    ASSERT_TRUE(EstimateFourthCorner(g.pixels.data(), g.width, g.height, g.width, three, n, &four));
    EXPECT_LT(std::hypot(four.R[1].x - ex, four.R[1].y - ey), module);
    HanXinCandidate again{};
    EXPECT_FALSE(EstimateFourthCorner(g.pixels.data(), g.width, g.height, g.width, four, n, &again));
}

class HanXinSmallEntry : public testing::Test {
protected:
    void SetUp() override { previous_ = SetHanXinClock(&StandingClock); }
    void TearDown() override { SetHanXinClock(previous_); }
    HanXinClock previous_ = nullptr;
};

TEST_F(HanXinSmallEntry, DecodesTurnedAndTilted)
{
    for (const SmallShot& s : kShots) {
        const std::string text = "Small " + std::to_string(s.version);
        const synth::Modules m = hxframes::Symbol(s.version, text);
        EXPECT_EQ(Decode(hxframes::Render(m, s.shot)), text) << s.why;
    }
}

TEST_F(HanXinSmallEntry, DecodesWithACornerCoveredUnderATilt)
{
    struct Case {
        int version;
        int corner;
        double angle;
    };
    // Each failed while the missing corner was placed from the other three alone.
    const Case cases[] = {{6, 1, 30}, {10, 2, 30}, {14, 2, 60}};
    for (const Case& c : cases) {
        const std::string text = "Cover " + std::to_string(c.version);
        const synth::Modules m = hxframes::Covered(hxframes::Symbol(c.version, text, 4), {c.corner});
        EXPECT_EQ(Decode(hxframes::Render(m, Shot{2, c.angle, 0.15, 0, 0})), text)
            << "version " << c.version << " corner " << c.corner;
    }
}

TEST_F(HanXinSmallEntry, LargeTiltedSymbols)
{
    // Letters that fill a larger symbol with data modules.
    auto letters = [](int version) {
        std::string text = "HX" + std::to_string(version) + " ";
        for (int i = 0; int(text.size()) < 10 + version; ++i) text.push_back(char('a' + (i * 7 + version) % 26));
        return text;
    };
    struct Case {
        synth::Modules symbol;
        std::string text;
        const char* why;
    };
    const std::string t76 = letters(76), t84 = letters(84);
    const Case cases[] = {
        {hxframes::Symbol(58, "Drift 58"), "Drift 58",
         "the map through the corners drifts between them; the alignment crossings put it back"},
        {hxframes::Symbol(84, t84), t84, "squares of data modules pass as corner patterns; the widest arcs come first"},
        {synth::ZintDump("-b HANXIN --vers=76 -d '" + t76 + "'"), t76,
         "quads of data squares fill the candidates; the largest quad comes first"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(hxframes::Render(c.symbol, Shot{2, 0, 0.15, 0, 0})), c.text) << c.why;
    }
}

}  // namespace
}  // namespace pyxora
