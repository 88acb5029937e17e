// Stages of the detector: finder runs and finders, candidate triples, thresholds, the time budget,
// and symbols that are covered, tilted or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "decode/binarize.h"
#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"
#include "qr/qr_module.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

class QrStages : public qrtest::BudgetOffTest {};

void FindersAndWindows(const synth::Gray& g, std::vector<QrFinder>* f, std::vector<QrWindow>* w)
{
    std::vector<uint8_t> bin(g.pixels.size());
    BinarizeWithBlockThresholds(g.pixels.data(), g.width, g.height, g.width, g.width / 16, g.height / 16, bin.data(), 0,
                                255);
    f->clear();
    w->clear();
    FindFinders(bin.data(), g.width, g.height, g.width, f, w);
}

std::vector<QrFinder> Finders(const synth::Gray& g)
{
    std::vector<uint8_t> bin(g.pixels.size());
    EXPECT_EQ(BinarizeWithBlockThresholds(g.pixels.data(), g.width, g.height, g.width, g.width / 16, g.height / 16,
                                          bin.data(), 0, 255),
              0);
    std::vector<QrFinder> f;
    std::vector<QrWindow> w;
    FindFinders(bin.data(), g.width, g.height, g.width, &f, &w);
    return f;
}

TEST(QrFinderRuns, RatiosAndLimit)
{
    struct Case {
        int32_t r[5];
        int32_t limit;
        bool match;
    } cases[] = {
        {{3, 3, 9, 3, 3}, 30, true},    // 1:1:3:1:1
        {{2, 2, 16, 2, 2}, 30, true},   // 1:1:8:1:1, no upper limit on the middle
        {{3, 3, 3, 3, 3}, 30, true},    // middle exactly 1/3 of s is still over 2/5? no: see below
        {{3, 3, 9, 3, 3}, 2, false},    // s = 15 > 5 * 2
        {{3, 8, 2, 8, 3}, 30, false},   // middle run too short
        {{20, 3, 9, 3, 3}, 30, false},  // outer run above 3/5 of s
    };
    // The third row: s = 9, 40 * 3 = 120 >= 16 * 9 = 144 fails, so it does not match.
    cases[2].match = false;
    for (const Case& c : cases) EXPECT_EQ(IsFinderRun(c.r, c.limit), c.match) << c.r[0] << c.r[1] << c.r[2];
}

TEST_F(QrStages, CleanFindersArePlainAndTransposeWithTheImage)
{
    const auto m = qrtest::QrModules({"--vers=3", "-d", "finders"});
    synth::Placement pl;
    pl.module = 4;
    pl.cx = 200;
    pl.cy = 150;
    const synth::Gray g = qrtest::QrFrame(m, 400, 300, pl);
    synth::Gray t(g.height, g.width);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) t.at(y, x) = g.at(x, y);
    const auto a = Finders(g), b = Finders(t);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (const QrFinder& f : a) {
        EXPECT_EQ(f.weight, 1.0);
        EXPECT_EQ(f.joined, 0);
        bool mirrored = false;
        for (const QrFinder& q : b) mirrored |= std::abs(q.cx - f.cy) <= 1 && std::abs(q.cy - f.cx) <= 1;
        EXPECT_TRUE(mirrored) << f.cx << "," << f.cy;
    }
}

// A binary image (255 light) with dark rectangles [x0, x1) x [y0, y1).
struct BinaryCanvas {
    int width, height;
    std::vector<uint8_t> px;
    BinaryCanvas(int w, int h) : width(w), height(h), px(size_t(w) * h, 255) {}
    void Fill(int x0, int y0, int x1, int y1, uint8_t v = 0)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) px[size_t(y) * width + x] = v;
    }
    int Find(std::vector<QrFinder>* f)
    {
        std::vector<QrWindow> w;
        return FindFinders(px.data(), width, height, width, f, &w);
    }
};

// Two 70 px wide patterns seen only by the row scan (bars joined above, so no column hits): a
// cluster needs a tenth of the pattern length in rows, and then gives a finder of weight 0.6.
TEST(QrFinderShapes, RowOnlyPatternNeedsATenthOfItsLengthInRows)
{
    for (int rows : {6, 7}) {
        BinaryCanvas c(320, 240);
        for (int x0 : {40, 200}) {
            c.Fill(x0, 60, x0 + 70, 90);  // the joining bar
            for (auto [a, b] : {std::pair{0, 10}, std::pair{20, 50}, std::pair{60, 70}})
                c.Fill(x0 + a, 90, x0 + b, 90 + rows);
        }
        std::vector<QrFinder> f;
        const int n = c.Find(&f);
        if (rows == 6) {
            EXPECT_EQ(n, -5);
            continue;
        }
        ASSERT_EQ(n, 2);
        for (const QrFinder& q : f) {
            EXPECT_EQ(q.weight, 0.6);
            EXPECT_EQ(q.joined, 1);
        }
    }
}

// A finder whose centre touches its ring (as blur does) is found joined, weight 0.8, with the
// centroid of centre and ring together.
TEST(QrFinderShapes, CentreTouchingTheRingIsJoined)
{
    for (bool bridged : {false, true}) {
        BinaryCanvas c(320, 240);
        const int m = 6, x0 = 100, y0 = 100;  // 7 x 7 modules of 6 px
        c.Fill(x0, y0, x0 + 7 * m, y0 + 7 * m);
        c.Fill(x0 + m, y0 + m, x0 + 6 * m, y0 + 6 * m, 255);
        c.Fill(x0 + 2 * m, y0 + 2 * m, x0 + 5 * m, y0 + 5 * m);
        if (bridged) {  // dark bridges across the light ring above and below the centre
            c.Fill(x0 + 3 * m, y0 + m, x0 + 4 * m, y0 + 2 * m);
            c.Fill(x0 + 3 * m, y0 + 5 * m, x0 + 4 * m, y0 + 6 * m);
        }
        std::vector<QrFinder> f;
        ASSERT_EQ(c.Find(&f), 1) << bridged;
        EXPECT_EQ(f[0].weight, bridged ? 0.8 : 1.0);
        EXPECT_EQ(f[0].joined, bridged ? 1 : 0);
        EXPECT_NEAR(f[0].cx256 / 256.0, x0 + 3.5 * m - 0.5, 0.5);
        EXPECT_NEAR(f[0].cy256 / 256.0, y0 + 3.5 * m - 0.5, 0.5);
    }
}

TEST_F(QrStages, LargeModulesKeepTheCentroid)
{
    // Modules of 36 px: the centroid sums outgrow 32 bits.
    const auto m = qrtest::QrModules({"--vers=1", "-d", "big"});
    synth::Placement pl;
    pl.module = 36;
    synth::Gray g = qrtest::QrFrame(m, 1100, 1100, pl);
    const auto f = Finders(g);
    ASSERT_GE(f.size(), 3u);
    const double origin = 550 - (21 + 8) * 36 / 2.0 + 4 * 36;  // symbol's top-left corner
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(f[k].weight, 0.0) << k;
        const double cx = f[k].cx256 / 256.0, cy = f[k].cy256 / 256.0;
        const bool nearFinder = (std::abs(cx - (origin + 3.5 * 36)) < 3 || std::abs(cx - (origin + 17.5 * 36)) < 3) &&
                                (std::abs(cy - (origin + 3.5 * 36)) < 3 || std::abs(cy - (origin + 17.5 * 36)) < 3);
        EXPECT_TRUE(nearFinder) << cx << "," << cy;
    }
}

TEST_F(QrStages, ThreeFindersGiveThreeRotationsAndCollinearNone)
{
    const auto m = qrtest::QrModules({"--vers=2", "-d", "rotations"});
    synth::Placement pl;
    pl.module = 4;
    const synth::Gray g = qrtest::QrFrame(m, 320, 320, pl);
    std::vector<uint8_t> bin(g.pixels.size());
    BinarizeWithBlockThresholds(g.pixels.data(), 320, 320, 320, 20, 20, bin.data(), 0, 255);
    std::vector<QrFinder> f;
    std::vector<QrWindow> w;
    ASSERT_EQ(FindFinders(bin.data(), 320, 320, 320, &f, &w), 3);
    std::vector<QrTriple> out;
    ASSERT_EQ(EvaluateTriple(f[0], f[1], f[2], w, &out), 3);
    // The corner of the first rotation is the upper-left finder, finder 1 below it, finder 3 right.
    const QrTriple& t = out[0];
    EXPECT_LT(t.f[1].cx, t.f[2].cx);
    EXPECT_LT(t.f[1].cy, t.f[0].cy);
    EXPECT_EQ(out[1].f[0].cx, t.f[1].cx);
    EXPECT_EQ(out[2].f[0].cx, t.f[2].cx);
    EXPECT_NEAR(t.f[1].sizeAcross, 4.0, 0.6);
    QrFitBase base;
    base.grey = g.pixels.data();
    base.binary = bin.data();
    base.width = base.height = base.stride = 320;
    base.windows = &w;
    QrFoundSymbol found;
    EXPECT_EQ(DecodeCandidate(base, t, &found), 0);
    EXPECT_EQ(found.text, "rotations");
    // Collinear and too close.
    QrFinder a = f[0], b = f[0], c = f[0];
    b.cx += 60;
    c.cx += 120;
    out.clear();
    EXPECT_EQ(EvaluateTriple(a, b, c, w, &out), kQrCollinear);
    EXPECT_EQ(CheckFinderSpacing(100, 4.0, 4.0), kQrFindersTooClose);
    EXPECT_EQ(CheckFinderSpacing(100000, 1.0, 4.0), kQrModuleTooSmall);
    EXPECT_TRUE(out.empty());
}

// A sheet of three by three symbols: a triple of one symbol's finders holds no other finder, a
// triple of finders from corner symbols of the sheet holds whole symbols and is turned away; a
// large symbol's own triple holds none either.
TEST_F(QrStages, TriplesAcrossSymbolsHoldOtherFinders)
{
    synth::Gray g(420, 420, 235);
    for (int i = 0; i < 9; ++i) {
        const auto m = qrtest::QrModules({"--vers=2", "-d", "sheet " + std::to_string(i)});
        synth::Placement pl;
        pl.module = 3;
        pl.cx = (i % 3) * 130 + 65;
        pl.cy = (i / 3) * 130 + 65;
        synth::Draw(g, m, pl);
    }
    std::vector<QrFinder> f;
    std::vector<QrWindow> w;
    FindersAndWindows(g, &f, &w);
    ASSERT_GE(f.size(), 20u);
    auto cell = [](const QrFinder& q) { return (q.cy / 130) * 3 + q.cx / 130; };
    auto at = [&](int x, int y) {
        for (const QrFinder& q : f)
            if (std::abs(q.cx - x) < 10 && std::abs(q.cy - y) < 10) return q;
        ADD_FAILURE() << "no finder near " << x << "," << y;
        return QrFinder{};
    };
    int own = 0;
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = i + 1; j < f.size(); ++j)
            for (size_t k = j + 1; k < f.size(); ++k) {
                if (cell(f[i]) != cell(f[j]) || cell(f[j]) != cell(f[k])) continue;
                std::vector<QrTriple> out;
                EvaluateTriple(f[i], f[j], f[k], w, &out);
                for (const QrTriple& t : out) {
                    EXPECT_EQ(FindersInside(t, f), 0);
                    ++own;
                }
            }
    EXPECT_GE(own, 18);
    // Upper-left finders of the upper-left and upper-right symbols, lower-left of the lower-left:
    // the middle symbol and more lie inside.
    const double module = 3, half = (25 - 7) * module / 2;
    QrTriple across;
    across.f[1] = at(static_cast<int>(65 - half), static_cast<int>(65 - half));
    across.f[2] = at(static_cast<int>(325 - half), static_cast<int>(65 - half));
    across.f[0] = at(static_cast<int>(65 - half), static_cast<int>(325 + half));
    EXPECT_GE(FindersInside(across, f), kQrFindersInsideLimit);

    const auto big = qrtest::QrModules({"--vers=25", "-d", std::string(600, 'k')});
    synth::Placement pl;
    pl.module = 3;
    const synth::Gray one = qrtest::QrFrame(big, 420, 420, pl);
    std::vector<QrFinder> bf;
    FindersAndWindows(one, &bf, &w);
    ASSERT_GE(bf.size(), 3u);
    for (size_t i = 0; i < bf.size(); ++i)
        for (size_t j = i + 1; j < bf.size(); ++j)
            for (size_t k = j + 1; k < bf.size(); ++k) {
                std::vector<QrTriple> out;
                EvaluateTriple(bf[i], bf[j], bf[k], w, &out);
                for (const QrTriple& t : out) EXPECT_LT(FindersInside(t, bf), kQrFindersInsideLimit);
            }
}

TEST(QrUpscale, TwoByTwoBlock)
{
    const uint8_t src[4] = {0, 100, 200, 255};
    uint8_t out[4] = {};
    ASSERT_EQ(UpscaleTwice(src, 0, 0, 1, 1, 2, out, 2), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[3], 75);
    EXPECT_EQ(UpscaleTwice(nullptr, 0, 0, 1, 1, 2, out, 2), -5);
}

TEST(QrThreshold, NeighbourhoodRules)
{
    struct Case {
        const char* name;
        uint8_t s[9];  // 3 x 3 samples, the centre is the module
        int dark, light;
        uint8_t want;
    } cases[] = {
        {"plain dark", {200, 200, 200, 200, 40, 200, 200, 200, 200}, 30, 220, 1},
        {"plain light", {40, 40, 40, 40, 200, 40, 40, 40, 40}, 30, 220, 0},
        {"darker than vertical neighbours", {20, 200, 20, 150, 160, 150, 20, 200, 20}, 30, 220, 1},
        {"steps within an eighth of the spread are ripple", {100, 150, 100, 135, 140, 135, 100, 150, 100}, 30, 220, 0},
        {"sharp light module between lighter ones", {5, 235, 1, 1, 214, 220, 0, 233, 1}, 10, 225, 0},
        {"sharp dark module between darker ones", {241, 2, 20, 11, 23, 14, 228, 226, 0}, 10, 225, 1},
        {"no finder levels: steps over 8 count", {100, 150, 100, 135, 140, 135, 100, 150, 100}, 0, 0, 1},
        {"saddle, sum decides", {100, 160, 100, 90, 110, 90, 100, 160, 100}, 30, 220, 1},
        {"uniform light", {210, 210, 210, 210, 210, 210, 210, 210, 210}, 30, 220, 0},
        {"uniform dark", {35, 35, 35, 35, 35, 35, 35, 35, 35}, 30, 220, 1},
        {"low contrast light", {180, 185, 180, 185, 190, 185, 180, 185, 180}, 30, 220, 0},
    };
    for (const Case& c : cases) {
        uint8_t out = 9;
        ThresholdModules(c.s, 1, 1, &out, c.dark, c.light);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

int g_clockCalls = 0;
// The first reading starts the budget; every later one is far past it.
int64_t JumpingClock()
{
    return g_clockCalls++ == 0 ? 0 : int64_t{1} << 50;
}

TEST_F(QrStages, FinderTilingStaysCappedAndStopsAtTheDeadline)
{
    const synth::Gray g = qrtest::FinderTiling(640, 480, 3.0);
    EXPECT_EQ(Finders(g).size(), static_cast<size_t>(kQrMaxFinders));
    QrTimeBudget b;
    b.enabled = true;
    b.clock = &JumpingClock;
    SetQrTimeBudget(b);
    g_clockCalls = 0;
    QrDetector d;
    EXPECT_EQ(QrDetect(&d, g.pixels.data(), 640, 480, 640), 0);
    EXPECT_EQ(d.candidatesTried, 0);
    EXPECT_GT(g_clockCalls, 1);
    // A readable symbol is not read either once the budget is gone.
    const auto m = qrtest::QrModules({"--vers=2", "-d", "late"});
    synth::Placement pl;
    pl.module = 4;
    g_clockCalls = 0;
    EXPECT_EQ(qrtest::DecodeQrFrame(qrtest::QrFrame(m, 320, 240, pl), nullptr), kDecodeNotFound);
}

struct Scene {
    const char* name;
    std::vector<std::string> args;
    double module, angle, tilt;
    // 0 none, 1 upper-left finder, 2 upper-right, 3 lower-left, 4 the alignment pattern, 5 a dark block
    // beside the alignment pattern, 6 ink over the quiet zone at the lower-right corner
    int cover;
    bool tiltVertical = false;  // the top edge leans away instead of the right
};

class QrScenes : public QrStages, public ::testing::WithParamInterface<Scene> {};

// Each scene reads its exact text.
TEST_P(QrScenes, Reads)
{
    const Scene& s = GetParam();
    const auto m = qrtest::QrModules(s.args);
    ASSERT_GT(m.cols, 0);
    synth::Modules covered = m;
    const int d = m.cols;
    auto blank = [&](int x0, int y0, int n) {
        for (int y = y0; y < y0 + n; ++y)
            for (int x = x0; x < x0 + n; ++x) covered.dark[size_t(y) * d + x] = 0;
    };
    if (s.cover == 1) blank(0, 0, 7);
    if (s.cover == 2) blank(d - 7, 0, 7);
    if (s.cover == 3) blank(0, d - 7, 7);
    if (s.cover == 4) blank(d - 9, d - 9, 5);
    if (s.cover == 5)
        for (int y = d - 11; y < d; ++y)
            for (int x = d - 4; x < d; ++x) covered.dark[size_t(y) * d + x] = 1;
    synth::Placement pl;
    pl.module = s.module;
    pl.angle_deg = s.angle;
    pl.tilt = s.tilt;
    pl.tilt_vertical = s.tiltVertical;
    synth::Gray g = qrtest::QrFrame(covered, 640, 640, pl);
    if (s.cover == 6) {  // upright symbols only: a blot from the corner 3 modules out
        const int corner = static_cast<int>(320 + d * s.module / 2);
        for (int y = corner - 1; y < corner + 3 * s.module; ++y)
            for (int x = corner - 1; x < corner + 3 * s.module; ++x) g.pixels[size_t(y) * 640 + x] = 20;
    }
    std::string text;
    ASSERT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << s.name;
    EXPECT_EQ(text, s.args.back()) << s.name;
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, QrScenes,
    ::testing::Values(
        Scene{"v3 upper-left covered +15", {"--vers=3", "--secure=4", "-d", "corner gone"}, 5, 15, 0, 1},
        Scene{"v3 upper-right covered -15", {"--vers=3", "--secure=4", "-d", "right gone"}, 5, -15, 0, 2},
        Scene{"v3 lower-left covered +15", {"--vers=3", "--secure=4", "-d", "left gone"}, 5, 15, 0, 3},
        Scene{"v1 perspective", {"--vers=1", "-d", "one tilted"}, 6, 0, 0.25, 0},
        Scene{"v2 alignment covered", {"--vers=2", "-d", "alignment gone"}, 4, 10, 0, 4},
        Scene{"v2 alignment beside dark", {"--vers=2", "--secure=4", "-d", "dark neighbour"}, 4, 0, 0, 5},
        Scene{"v1 lower right quiet zone inked", {"--vers=1", "-d", "corner blot"}, 6, 0, 0, 6},
        Scene{"v1 perspective quiet zone inked", {"--vers=1", "-d", "tilted blot"}, 6, 0, 0.15, 6},
        Scene{"v7 upper-right covered -8", {"--vers=7", "--secure=4", "-d", "finder three gone"}, 4, -8, 0, 2},
        Scene{"v7 lower-left covered +8", {"--vers=7", "--secure=4", "-d", "finder one gone"}, 4, 8, 0, 3},
        Scene{"v40 perspective", {"--vers=40", "-d", "forty tilted"}, 3, 0, 0.15, 0},
        Scene{"v10 leaning back", {"--vers=10", "-d", "ten leaning back"}, 3, 0, 0.3, 0, true},
        Scene{"v3 leaning back +20", {"--vers=3", "-d", "three leaning back"}, 3, 20, 0.4, 0, true},
        Scene{"v4 perspective +10", {"--vers=4", "-d", "four tilted"}, 4, 10, 0.3, 0}),
    [](const ::testing::TestParamInfo<Scene>& i) {
        std::string n = i.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// Damaged or mirrored symbols give their own text or nothing, never another text.
TEST_F(QrStages, DamageNeverGivesAnotherText)
{
    const auto m = qrtest::QrModules({"--vers=5", "-d", "never wrong"});
    for (int k = 0; k < 6; ++k) {
        synth::Modules damaged = m;
        for (int i = 0; i < 40 + 25 * k; ++i) damaged.dark[size_t(i * 97 + k * 13) % damaged.dark.size()] ^= 1;
        synth::Placement pl;
        pl.module = 4;
        pl.cx = 140 + 40 * k;
        std::string text;
        const int rc = qrtest::DecodeQrFrame(qrtest::QrFrame(damaged, 640, 480, pl), &text);
        if (rc == 0) {
            EXPECT_EQ(text, "never wrong") << k;
        }
    }
    synth::Modules mirrored = m;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) mirrored.dark[size_t(y) * m.cols + x] = m.dark[size_t(x) * m.cols + y];
    synth::Placement pl;
    pl.module = 4;
    std::string text;
    if (qrtest::DecodeQrFrame(qrtest::QrFrame(mirrored, 640, 480, pl), &text) == 0) {
        EXPECT_EQ(text, "never wrong");
    }
}

// A symbol printed mirror-wise (its matrix transposed) reads once the candidates are tried with
// finders 1 and 3 exchanged; small, middle and large versions.
TEST_F(QrStages, MirroredSymbolsRead)
{
    struct Case {
        const char* version;
        double module, angle;
    } cases[] = {{"--vers=1", 6, 0}, {"--vers=3", 5, 20}, {"--vers=8", 4, -10}, {"--vers=2", 1.5, 0}};
    for (const Case& c : cases) {
        const std::string want = std::string("mirror ") + c.version;
        const auto m = qrtest::QrModules({c.version, "-d", want});
        ASSERT_GT(m.cols, 0);
        synth::Modules mirrored = m;
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) mirrored.dark[size_t(y) * m.cols + x] = m.dark[size_t(x) * m.cols + y];
        synth::Placement pl;
        pl.module = c.module;
        pl.angle_deg = c.angle;
        std::string text;
        ASSERT_EQ(qrtest::DecodeQrFrame(qrtest::QrFrame(mirrored, 480, 480, pl), &text), 0) << c.version;
        EXPECT_EQ(text, want);
    }
}

// Symbols touching or cut by the image border, in a small image (which is also searched inside a
// margin) and in a camera frame: touching, they read; cut, they give their own text or nothing.
TEST_F(QrStages, SymbolPartlyOutsideGivesItsTextOrNothing)
{
    for (const char* version : {"--vers=2", "--vers=5"}) {
        const std::string want = std::string("cut ") + version;
        const auto m = qrtest::QrModules({version, "-d", want});
        ASSERT_GT(m.cols, 0);
        for (const auto& [width, height] : {std::pair{160, 160}, std::pair{640, 480}}) {
            for (int outside : {0, 2, 5}) {
                for (int side = 0; side < 4; ++side) {
                    const double module = width == 160 ? 140.0 / (m.cols + 2) : 5.0;
                    const double half = m.cols * module / 2;
                    synth::Placement pl;
                    pl.module = module;
                    pl.angle_deg = 4;
                    pl.cx = side == 0   ? half - outside * module
                            : side == 1 ? width - half + outside * module
                                        : width / 2.0;
                    pl.cy = side == 2   ? half - outside * module
                            : side == 3 ? height - half + outside * module
                                        : height / 2.0;
                    synth::Gray g(width, height, 235);
                    synth::Draw(g, m, pl, 20, 235, 0);
                    std::string text;
                    const int rc = qrtest::DecodeQrFrame(g, &text);
                    if (rc == 0 || outside == 0) {  // touching the border, it reads
                        EXPECT_EQ(text, want) << version << " " << width << " side " << side << " outside " << outside;
                    } else {
                        EXPECT_EQ(rc, kDecodeNotFound)
                            << version << " " << width << " side " << side << " outside " << outside;
                    }
                }
            }
        }
    }
}

TEST_F(QrStages, FramesWithoutSymbolsFindNothing)
{
    const synth::Gray frames[] = {synth::Gray(320, 240, 0), synth::Gray(320, 240, 255), synth::NoiseFrame(320, 240),
                                  synth::TextPage(320, 240)};
    for (const synth::Gray& g : frames) {
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), kDecodeNotFound);
    }
}

}  // namespace

namespace {

// Small images that a symbol fills, with little or no quiet zone: modules beyond width / 21 of
// the image, finders at the border. Each reads its exact text.
TEST_F(QrStages, SymbolFillingASmallImageReads)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int width, height, quiet;
        double module, angle, tilt;
    } cases[] = {
        {"v1 edge to edge", {"--vers=1", "-d", "M$K0YGV0G"}, 110, 110, 0, 110.0 / 21, 0, 0},
        {"v2 one module margin", {"--vers=2", "-d", "two fills it"}, 140, 140, 1, 140.0 / 27, 3, 0},
        {"v1 tilted", {"--vers=1", "-d", "VERSION 1 6CM"}, 100, 92, 1, 100.0 / 23, 0, 0.2},
    };
    for (const Case& c : cases) {
        const auto m = qrtest::QrModules(c.args);
        ASSERT_GT(m.cols, 0) << c.name;
        synth::Gray g(c.width, c.height, 235);
        synth::Placement pl;
        pl.module = c.module;
        pl.angle_deg = c.angle;
        pl.tilt = c.tilt;
        synth::Draw(g, m, pl, 20, 235, c.quiet);
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << c.name;
        EXPECT_EQ(text, c.args.back()) << c.name;
    }
}

}  // namespace

namespace {

// Uneven light over large symbols: a glare spot that washes out part of the symbol, and a hard
// shadow edge across it. The binarised image's block thresholds misread the modules where the
// light changes within a block; the grey resample of the same grid, each module against its
// neighbours, reads the exact text.
TEST_F(QrStages, UnevenLightReadsThroughTheGreyResample)
{
    struct Case {
        const char* name;
        int version;
        double module, angle;
        bool glare;  // else a shadow
    } cases[] = {
        {"v8 glare +12", 8, 3, 12, true}, {"v10 glare -25", 10, 3, -25, true},   {"v15 glare", 15, 3, 0, true},
        {"v12 shadow", 12, 4, 0, false},  {"v15 shadow -25", 15, 3, -25, false},
    };
    for (const Case& c : cases) {
        std::string want = "V" + std::to_string(c.version) + " shadow test ";
        while (static_cast<int>(want.size()) < c.version * 8) want += static_cast<char>('a' + want.size() % 26);
        const auto m = qrtest::QrModules({"--vers=" + std::to_string(c.version), "-d", want});
        ASSERT_GT(m.cols, 0) << c.name;
        synth::Placement pl;
        pl.module = c.module;
        pl.angle_deg = c.angle;
        synth::Gray g = qrtest::QrFrame(m, 640, 480, pl);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const double dx = x - 380, dy = y - 200;
                const double v = c.glare ? g.at(x, y) + 0.9 * 255 * std::exp(-(dx * dx + dy * dy) / (2 * 60.0 * 60.0))
                                         : g.at(x, y) * (x + 0.5 * y > 400 ? 0.25 : 1.0);
                g.at(x, y) = static_cast<uint8_t>(std::min(255.0, v));
            }
        synth::Blur(g, 0.8);
        synth::Noise(g, 4, static_cast<uint32_t>(c.version * 7 + c.module));
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << c.name;
        EXPECT_EQ(text, want) << c.name;
    }
}

}  // namespace

namespace {

// Symbols filling a small image whose dark modules are not solid ink: speckled with grey (a photo
// printed into them) or drawn as a black outline around such a speckle. The binarised image breaks
// the finders' rings; the search of the image's box mean reads the exact text.
TEST_F(QrStages, TexturedModulesFillingASmallImageRead)
{
    struct Case {
        const char* name;
        int version, side;
        bool outlined;
        int lowest;  // the speckle's darkest grey
    } cases[] = {
        {"v3 speckled 200", 3, 200, false, 40},
        {"v6 speckled 256", 6, 256, false, 0},
        {"v4 outlined 256", 4, 256, true, 100},
        {"v5 outlined 200", 5, 200, true, 60},
    };
    for (const Case& c : cases) {
        const std::string want = std::string("textured ") + c.name;
        const auto m = qrtest::QrModules({"--vers=" + std::to_string(c.version), "-d", want});
        ASSERT_GT(m.cols, 0) << c.name;
        const double module = static_cast<double>(c.side) / (m.cols + 2);
        synth::Gray g(c.side, c.side, 240);
        std::mt19937 rng(static_cast<uint32_t>(c.version * 100 + c.side));
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) {
                const double u = x / module - 1, v = y / module - 1;
                const int mx = static_cast<int>(std::floor(u)), my = static_cast<int>(std::floor(v));
                if (mx < 0 || my < 0 || mx >= m.cols || my >= m.rows || !m.at(mx, my)) continue;
                const double fx = u - mx, fy = v - my, rim = 1.2 / module;
                const bool edge = fx < rim || fy < rim || fx > 1 - rim || fy > 1 - rim;
                g.at(x, y) = static_cast<uint8_t>(c.outlined && edge ? 10 : c.lowest + rng() % (231 - c.lowest));
            }
        synth::Blur(g, 0.6);
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << c.name;
        EXPECT_EQ(text, want) << c.name;
    }
}

}  // namespace

namespace {

// Small symbols on a label with a narrow quiet zone on a dark surface, under perspective that
// shortens the right side (by `right`) and the bottom (by `bottom`), the alignment pattern hidden
// under a blank patch: its search misses, its estimate lies modules away and the dark surface hides
// the symbol's outer corner. The fit to the timing patterns places it; each reads its exact text.
TEST_F(QrStages, PerspectiveWithTheAlignmentPatternHiddenReadsThroughTheTimingPatterns)
{
    struct Case {
        int version;
        double size, right, bottom, turn;  // turn in radians about the frame's centre
    } cases[] = {
        {2, 220, 0.2, 0.2, 0},   {3, 300, 0.3, 0.1, 0.3}, {4, 220, 0.3, 0.2, 0},
        {5, 300, 0.2, 0.2, 0.3}, {6, 300, 0.3, 0.2, 0},
    };
    for (const Case& c : cases) {
        const std::string want = "hidden alignment V" + std::to_string(c.version);
        auto m = qrtest::QrModules({"--vers=" + std::to_string(c.version), "-d", want});
        ASSERT_GT(m.cols, 0) << c.version;
        const int d = m.cols;
        for (int y = d - 9; y < d - 4; ++y)
            for (int x = d - 9; x < d - 4; ++x) m.dark[size_t(y) * d + x] = 0;
        const double l = 320 - c.size / 2, t = 240 - c.size / 2, r = 320 + c.size / 2, b = 240 + c.size / 2;
        std::array<double, 8> quad = {l,
                                      t,
                                      r,
                                      t + c.size * c.right / 2,
                                      r - c.size * c.bottom / 2,
                                      b - c.size * c.right / 2,
                                      l + c.size * c.bottom / 2,
                                      b};
        for (int i = 0; i < 4; ++i) {
            const double x = quad[2 * i] - 320, y = quad[2 * i + 1] - 240;
            quad[2 * i] = 320 + x * std::cos(c.turn) - y * std::sin(c.turn);
            quad[2 * i + 1] = 240 + x * std::sin(c.turn) + y * std::cos(c.turn);
        }
        synth::Gray g(640, 480, 40);
        synth::DrawIntoQuad(g, m, quad, 2);
        synth::Blur(g, 0.7);
        synth::Noise(g, 3, static_cast<uint32_t>(c.version));
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << c.version;
        EXPECT_EQ(text, want) << c.version;
    }
}

}  // namespace

namespace {

// Symbols leaning away strongly at 3 px a module. Large ones: the alignment patterns lie beyond the
// grid's evenly spaced estimates and their searches latch onto data; every pattern looked for again
// near the place the fit to the timing patterns gives it, the grid reads. Small ones: the map
// through the alignment estimate is too far off for the timing patterns to show along it; scanned
// along the map that the finders' module sizes give, they place the alignment pattern. Each reads
// its exact text.
TEST_F(QrStages, StrongPerspectiveReadsThroughTheTimingPatterns)
{
    struct Case {
        int version;
        double angle, tilt;
        bool leaningBack;
    } cases[] = {
        {10, 0, 0.4, false}, {10, 20, 0.4, false}, {10, 135, 0.4, false}, {10, 0, 0.4, true},  {14, 20, 0.4, true},
        {5, 0, 0.35, false}, {6, 0, 0.4, false},   {4, 20, 0.45, false},  {3, 250, 0.4, true}, {6, 250, 0.35, true},
    };
    for (const Case& c : cases) {
        std::string want = "leaning V" + std::to_string(c.version) + " ";
        while (static_cast<int>(want.size()) < c.version * (c.version < 7 ? 7 : 14))
            want += static_cast<char>('a' + want.size() % 26);
        const auto m = qrtest::QrModules({"--vers=" + std::to_string(c.version), "--secure=2", "-d", want});
        ASSERT_GT(m.cols, 0) << c.version;
        synth::Placement pl;
        pl.module = 3;
        pl.tilt = c.tilt;
        pl.tilt_vertical = c.leaningBack;
        pl.angle_deg = c.angle;
        pl.cx = 360.37;
        pl.cy = 360.21;
        synth::Gray g(720, 720, 200);
        synth::Draw(g, m, pl);
        std::string text;
        EXPECT_EQ(qrtest::DecodeQrFrame(g, &text), 0) << c.version << " " << c.angle;
        EXPECT_EQ(text, want) << c.version << " " << c.angle;
    }
}

}  // namespace
