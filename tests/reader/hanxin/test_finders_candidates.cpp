// Finder search and candidate building on hand-made and zint-made frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hanxin/hx_finders.h"
#include "test_entry_frames.h"

namespace pyxora {
namespace {

using hxframes::Shot;

// A corner pattern as drawn beside the upper-left corner: nested L arms toward the corner and the
// 3 x 3 square inside.
constexpr const char* kCorner[7] = {"#######", "#......", "#.#####", "#.#....", "#.#.###", "#.#.###", "#.#.###"};

// An n x n grid with one outward-facing corner pattern in each corner (centres 10 modules apart for
// n = 21). With `lowerLeftOpen` the lower-left pattern lacks its horizontal arms, so its profile
// looking down fails.
synth::Modules FourCorners(int n, bool lowerLeftOpen)
{
    // The grid starts out light and only dark modules are set. The patterns are 7 modules wide, so
    // n must be at least 14 to keep neighbouring ones from overlapping.
    synth::Modules m;
    m.cols = m.rows = n;
    m.dark.assign(size_t(n) * size_t(n), 0);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            if (kCorner[r][c] != '#') continue;
            // One pattern module is written four times, mirrored about the middle of the grid: for
            // n = 21, row 0 column 2 also lands at (0, 18), (20, 18) and (20, 2), which keeps the
            // arms on the outside in each corner.
            m.dark[size_t(r) * n + size_t(c)] = 1;
            m.dark[size_t(r) * n + size_t(n - 1 - c)] = 1;
            m.dark[size_t(n - 1 - r) * n + size_t(n - 1 - c)] = 1;
            // Rows 0 and 2 hold the horizontal arms. Columns 0 and 1 are spared so that the outer
            // vertical arm in column 0 stays whole.
            const bool horizontalArm = (r == 0 || r == 2) && c >= 2;
            if (!(lowerLeftOpen && horizontalArm)) m.dark[size_t(n - 1 - r) * n + size_t(c)] = 1;
        }
    return m;
}

ImagePoint At(const synth::Modules& m, const Shot& s, const synth::Gray& g, double mx, double my)
{
    // The cast cuts toward zero, which for points inside the frame gives the same pixel as the
    // floor in CornerCentres.
    const auto p = hxframes::ImageOf(m, s, g, mx, my);
    return ImagePoint{int32_t(p[0]), int32_t(p[1])};
}

TEST(FinderRunRatio, ThinAndWideRuns)
{
    struct Case {
        std::vector<int32_t> p;
        bool diagonal;
        int expected;
    };
    // Six borders enclose five runs that make up 7 modules. In the first row the runs are 2 2 2 2
    // 6, 14 pixels in all, so a module is 2 and the last run is 3 modules wide. The result is 1
    // for wide last, 2 for wide first and 0 for no match.
    const Case cases[] = {
        {{0, 2, 4, 6, 8, 14}, false, 1},    // 1 1 1 1 3: wide last
        {{0, 6, 8, 10, 12, 14}, false, 2},  // 3 1 1 1 1: wide first
        {{0, 6, 8, 10, 12, 14}, true, 2},
        {{0, 2, 4, 6, 8, 14}, true, 0},    // diagonal checks accept only the wide run first
        {{14, 8, 6, 4, 2, 0}, false, 2},   // borders walking backwards measure the same runs
        {{0, 2, 4, 6, 8, 10}, false, 0},   // no wide run
        {{0, 4, 6, 8, 10, 14}, false, 0},  // 2 1 1 1 2
    };
    for (const Case& c : cases) EXPECT_EQ(FinderRunRatio(c.p.data(), c.diagonal), c.expected) << c.p[1];
}

TEST(RunLengthsFromDark, SkipsLeadingLightAndKeepsOnlyAClosedOrLightTail)
{
    struct Case {
        std::vector<uint8_t> v;
        std::vector<int32_t> runs;
    };
    const uint8_t D = 0, L = 255;
    // Runs alternate from the first dark pixel on. In the first row two light pixels are skipped,
    // then 3 dark, 1 light, 1 dark and 2 light are counted; the light tail is kept although the
    // line ends there.
    const Case cases[] = {
        {{L, L, D, D, D, L, D, L, L}, {3, 1, 1, 2}},
        {{D, D, L, D, D}, {2, 1}},  // the open dark run at the end is not counted
        {{L, L, L}, {}},
        {{D, 7, D, L}, {1, 1, 1, 1}},  // any change of value closes a run
    };
    for (const Case& c : cases) {
        int32_t runs[16];
        const int n = RunLengthsFromDark(c.v.data(), int32_t(c.v.size()), runs, 16);
        // Comparing vectors checks the number of runs together with their lengths, and for the
        // all-light line it demands that none is reported.
        EXPECT_EQ(std::vector<int32_t>(runs, runs + n), c.runs);
    }
}

// One row profile: a wide dark run, then light, dark, light, dark thin runs to the right.
TEST(MeasureFinderProfile, ProportionsLengthAndEdge)
{
    struct Case {
        int wide, thin;
        bool passes;
    };
    // What decides is the wide run measured in thin ones. Ratios of 3 (6/2, 9/3) and 4 (12/3)
    // pass, while 2.5 (5/2), 9 (9/1) and 1.2 (6/5) fail.
    const Case cases[] = {{6, 2, true}, {9, 3, true}, {12, 3, true}, {5, 2, false}, {9, 1, false}, {6, 5, false}};
    for (const Case& c : cases) {
        const int w = 80, h = 9, x0 = 20;
        std::vector<uint8_t> img(size_t(w) * h, 255);
        std::vector<int> dark(size_t(w), 0);
        for (int x = x0; x < x0 + c.wide; ++x) dark[size_t(x)] = 1;
        // Runs 1 and 3 are dark, 0 and 2 stay light. For 6/2 the dark pixels are 20 to 25, 28 to
        // 29 and 32 to 33.
        for (int k = 0; k < 4; ++k)
            if (k % 2 == 1)
                for (int x = x0 + c.wide + k * c.thin; x < x0 + c.wide + (k + 1) * c.thin; ++x) dark[size_t(x)] = 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (dark[size_t(x)]) img[size_t(y) * w + size_t(x)] = 0;
        HanXinCandidateBuilder b(img.data(), w, h, w);
        ImagePoint end{}, edge{};
        double module = 0;
        // The walk starts in the middle of the wide run on row 4. The segment lies on row 0 and
        // points right, toward the thin runs.
        const int r =
            b.MeasureFinderProfile(ImagePoint{x0 + c.wide / 2, 4}, LineSegment{0, 0, 40, 0}, &end, &edge, &module);
        SCOPED_TRACE(testing::Message() << c.wide << "/" << c.thin);
        if (!c.passes) {
            EXPECT_EQ(r, -2);
            continue;
        }
        ASSERT_EQ(r, 0);
        // For 6/2 the end is pixel 19, the last light one before the wide run, and the edge is
        // pixel 33, the last dark one of the pattern. The 14 pixels between them make 7 modules of
        // 2.
        EXPECT_EQ(end.x, x0 - 1);
        EXPECT_EQ(edge.x, x0 + c.wide + 4 * c.thin - 1);
        EXPECT_DOUBLE_EQ(module, (c.wide + 4 * c.thin) / 7.0);
    }
}

TEST(FinderSearch, FindsTheFourCornerCentresOfZintSymbols)
{
    for (int version : {1, 3, 7}) {
        const synth::Modules m = hxframes::Symbol(version);
        // CornerCentres works out the expected positions from the column count, so a symbol of
        // another size would make the comparison below meaningless.
        ASSERT_EQ(m.cols, 21 + 2 * version);
        for (double angle : {0.0, 30.0, 90.0, 200.0, 330.0}) {
            const Shot s{4, angle};
            const synth::Gray g = hxframes::Binarised(hxframes::Render(m, s));
            HanXinFinderScanner scanner(g.pixels.data(), g.width, g.height, g.width);
            ASSERT_TRUE(scanner.ready());
            GrowArray centres;
            ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
            const int n = scanner.CollectFinderCentres(&centres);
            SCOPED_TRACE(testing::Message() << "version " << version << " angle " << angle);
            EXPECT_EQ(n, 4);
            // The order of the centres is not tested, so each wanted one is looked for in the
            // whole list. Two pixels of tolerance are half a module here. The lower-left centre
            // lies 1.5 modules from its borders, the others 5.5 from theirs.
            for (const ImagePoint& want : hxframes::CornerCentres(m, s, g)) {
                bool seen = false;
                for (size_t i = 0; i < centres.count; ++i) {
                    const ImagePoint got = GrowArrayItems<ImagePoint>(centres)[i];
                    seen |= std::abs(got.x - want.x) <= 2 && std::abs(got.y - want.y) <= 2;
                }
                EXPECT_TRUE(seen) << want.x << "," << want.y;
            }
            GrowArrayFree(&centres);
        }
    }
}

// Lines holding only dark and light pixels are walked run by run, any other line pixel by pixel:
// both walks find the same centres.
TEST(FinderSearch, LinesWithOtherValuesFindTheSameCentres)
{
    const synth::Modules m = hxframes::Symbol(2);
    const synth::Gray clean = hxframes::Binarised(hxframes::Render(m, Shot{4, 35}));
    synth::Gray marked = clean;
    // Column 0 is far outside the symbol, which covers about 132 pixels in the middle of the
    // frame, so the mark changes how the rows are walked but not what they show of the patterns.
    for (int y = 0; y < marked.height; ++y) marked.at(0, y) = 128;  // every row and one column
    auto centres = [](const synth::Gray& g) {
        HanXinFinderScanner scanner(g.pixels.data(), g.width, g.height, g.width);
        GrowArray c;
        GrowArrayInit(&c, sizeof(ImagePoint));
        scanner.CollectFinderCentres(&c);
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < c.count; ++i)
            out.emplace_back(GrowArrayItems<ImagePoint>(c)[i].x, GrowArrayItems<ImagePoint>(c)[i].y);
        GrowArrayFree(&c);
        return out;
    };
    const auto expected = centres(clean);
    // Without this check two empty lists would compare equal and the test would pass with nothing
    // found. The comparison after it also covers the order of the centres.
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(centres(marked), expected);
}

TEST(FinderSearch, NoCentreWithoutHitsAndAtMostSixteenRegions)
{
    // A light frame: no hit at all.
    std::vector<uint8_t> blank(size_t(200) * 100, 255);
    HanXinFinderScanner empty(blank.data(), 200, 100, 200);
    GrowArray centres;
    ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
    EXPECT_EQ(empty.CollectFinderCentres(&centres), -1);
    EXPECT_EQ(centres.count, 0u);

    // Thirty corner patterns: the sixteen kept come in found order (top rows first).
    synth::Modules tile = FourCorners(16, false);
    synth::Gray g(640, 480, 235);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 8; ++col) {
            // The 4 x 8 places would hold 32 patterns; the last two are left out. Tiles of 16
            // modules at 3 pixels are 48 wide and stand 75 apart, so they do not touch.
            if (row * 8 + col >= 30) continue;
            synth::Placement pl;
            pl.module = 3;
            pl.cx = 40 + col * 75;
            pl.cy = 60 + row * 110;
            synth::Modules one = tile;
            // Keep one pattern of the tile only (its upper-left one).
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (y > 7 || x > 7) one.dark[size_t(y) * 16 + size_t(x)] = 0;
            synth::Draw(g, one, pl, 20, 235, 1);
        }
    g = hxframes::Binarised(g);
    HanXinFinderScanner many(g.pixels.data(), g.width, g.height, g.width);
    EXPECT_EQ(many.CollectFinderCentres(&centres), kHxMaxFinderCentres);
    ASSERT_EQ(centres.count, size_t(kHxMaxFinderCentres));
    const ImagePoint* c = GrowArrayItems<ImagePoint>(centres);
    // Centres of one row of patterns may differ slightly in height, hence the slack of 2 pixels;
    // the rows themselves are 110 apart, so a wrong order between rows would still be caught.
    for (size_t i = 1; i < centres.count; ++i) EXPECT_LE(c[i - 1].y, c[i].y + 2);
    GrowArrayFree(&centres);
}

// Render has to run first: it draws the symbol, binarises it and sets the four centres that the
// tests pass on. Builder then works on the pixels of g_, so g_ must not be rendered again while a
// builder is in use.
class HandMadeQuad : public testing::Test {
protected:
    void Render(bool lowerLeftOpen, double module = 4)
    {
        m_ = FourCorners(21, lowerLeftOpen);
        shot_ = Shot{module, 0};
        g_ = hxframes::Binarised(hxframes::Render(m_, shot_));
        ul_ = At(m_, shot_, g_, 5.5, 5.5);
        ur_ = At(m_, shot_, g_, 15.5, 5.5);
        lr_ = At(m_, shot_, g_, 15.5, 15.5);
        // All four centres lie 5.5 modules from the borders, since FourCorners mirrors one
        // pattern; a zint symbol has its lower-left centre elsewhere. With 21 modules they are 10
        // modules apart, 40 pixels at size 4.
        ll_ = At(m_, shot_, g_, 5.5, 15.5);
    }
    HanXinCandidateBuilder Builder() const
    {
        return HanXinCandidateBuilder(g_.pixels.data(), g_.width, g_.height, g_.width);
    }

    synth::Modules m_;
    Shot shot_;
    synth::Gray g_;
    ImagePoint ul_{}, ur_{}, lr_{}, ll_{};
};

TEST_F(HandMadeQuad, FourPassingProfilesHaveNoDistinctiveCorner)
{
    Render(false);
    ASSERT_EQ(ur_.x - ul_.x, 40);
    ImagePoint p[4] = {lr_, ul_, ll_, ur_};
    // With all four profiles passing, nothing tells which corner is the lower left one, so the
    // orientation stays unknown and the quad is refused.
    EXPECT_EQ(Builder().CheckFinderQuad(p), -2);
}

TEST_F(HandMadeQuad, OneFailingProfileBecomesTheLastCorner)
{
    Render(true);
    ImagePoint p[4] = {ur_, lr_, ul_, ll_};
    HanXinCandidateBuilder b = Builder();
    ASSERT_EQ(b.CheckFinderQuad(p), 0);
    // CheckFinderQuad reorders the points in place: the corner whose profile fails comes first and
    // the others follow clockwise, here lower left, upper left, upper right. In the candidate
    // built further down the same corner sits in R[3].
    EXPECT_EQ(p[0].x, ll_.x);
    EXPECT_EQ(p[0].y, ll_.y);
    EXPECT_EQ(p[1].x, ul_.x);
    EXPECT_EQ(p[2].x, ur_.x);

    GrowArray candidates;
    ASSERT_TRUE(GrowArrayInit(&candidates, sizeof(HanXinCandidate)));
    const ImagePoint four[4] = {ur_, ll_, lr_, ul_};
    ASSERT_EQ(b.CandidateFromFourFinders(four, &candidates), 0);
    ASSERT_EQ(candidates.count, 1u);
    const HanXinCandidate& c = GrowArrayItems<HanXinCandidate>(candidates)[0];
    EXPECT_EQ(c.R[0].x, ul_.x);
    EXPECT_EQ(c.R[3].x, ll_.x);
    EXPECT_EQ(c.R[3].y, ll_.y);
    EXPECT_NEAR(c.moduleA, 4.0, 0.5);
    EXPECT_NEAR(c.moduleB, 4.0, 0.5);
    // The top side's edge points lie on the symbol's top border.
    const int top = int(hxframes::ImageOf(m_, shot_, g_, 0, 0)[1]);
    EXPECT_NEAR(c.edge[0].y, top, 1);
    EXPECT_NEAR(c.edge[1].y, top, 1);
    GrowArrayFree(&candidates);
}

TEST_F(HandMadeQuad, TriplesOfARightAngleGiveCandidatesWithoutTheLastCorner)
{
    Render(false);
    GrowArray candidates;
    ASSERT_TRUE(GrowArrayInit(&candidates, sizeof(HanXinCandidate)));
    // These three centres form a right angle at the upper right. The lower-left one is withheld
    // although its pattern is in the frame.
    const ImagePoint three[3] = {ul_, ur_, lr_};
    const int n = Builder().CandidatesFromFinderSubset(three, 3, &candidates);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 3);
    for (size_t i = 0; i < candidates.count; ++i) {
        const HanXinCandidate& c = GrowArrayItems<HanXinCandidate>(candidates)[i];
        // The pair -1, -1 marks a corner that was not among the given centres; it is not a
        // position in the image.
        EXPECT_EQ(c.R[3].x, -1);
        EXPECT_EQ(c.R[3].y, -1);
    }
    GrowArrayFree(&candidates);
}

TEST_F(HandMadeQuad, PairsCloserThanThirtyPixelsAreNotMeasured)
{
    Render(false, 3);
    ASSERT_EQ(ur_.x - ul_.x, 30);
    GrowArray candidates;
    ASSERT_TRUE(GrowArrayInit(&candidates, sizeof(HanXinCandidate)));
    // The limit is tested from both sides: 29 pixels are refused, 30 are accepted. The second
    // point of the wider pair is exactly the upper-right centre.
    const ImagePoint near[2] = {ul_, ImagePoint{ul_.x + 29, ul_.y}};
    EXPECT_EQ(Builder().CandidatesFromFinderSubset(near, 2, &candidates), -2);
    const ImagePoint apart[2] = {ul_, ImagePoint{ul_.x + 30, ul_.y}};
    EXPECT_GE(Builder().CandidatesFromFinderSubset(apart, 2, &candidates), 1);
    GrowArrayFree(&candidates);
}

TEST_F(HandMadeQuad, CentresOnLightPixelsAreDroppedBeforeBuilding)
{
    Render(true);
    GrowArray centres, candidates;
    ASSERT_TRUE(GrowArrayInit(&centres, sizeof(ImagePoint)));
    ASSERT_TRUE(GrowArrayInit(&candidates, sizeof(HanXinCandidate)));
    // Module (10, 10) is the middle of the grid, in the light gap between the patterns, which take
    // up modules 0 to 6 and 14 to 20.
    const ImagePoint light = At(m_, shot_, g_, 10.5, 10.5);
    for (ImagePoint p : {light, ul_, ur_, lr_, ll_}) ASSERT_TRUE(GrowArrayAppend(&centres, &p));
    // The light centre was appended first, so dropping it must keep the four behind it. The list
    // is changed in place, from 5 centres to 4.
    EXPECT_GE(HanXinBuildCandidates(g_.pixels.data(), g_.width, g_.height, g_.width, &centres, &candidates), 1);
    ASSERT_EQ(centres.count, 4u);
    for (size_t i = 0; i < centres.count; ++i) EXPECT_NE(GrowArrayItems<ImagePoint>(centres)[i].x, light.x);
    // The first candidate comes from the four corners and holds the open corner last.
    const HanXinCandidate& first = GrowArrayItems<HanXinCandidate>(candidates)[0];
    EXPECT_EQ(first.R[3].x, ll_.x);
    EXPECT_EQ(first.R[3].y, ll_.y);
    GrowArrayFree(&centres);
    GrowArrayFree(&candidates);
}

}  // namespace
}  // namespace pyxora
