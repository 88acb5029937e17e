// Detection end to end on synthetic frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"
#include "qr_test_util.h"

namespace {

using qrtest::DecodeQrFrame;
using qrtest::QrFrame;
using qrtest::QrModules;

class QrDetect : public qrtest::BudgetOffTest {};

TEST_F(QrDetect, UprightSymbolDecodes)
{
    const auto m = QrModules({"--vers=2", "-d", "HELLO WORLD"});
    ASSERT_GT(m.cols, 0);
    synth::Placement pl;
    pl.module = 4;
    std::string text;
    EXPECT_EQ(DecodeQrFrame(QrFrame(m, 640, 480, pl), &text), 0);
    EXPECT_EQ(text, "HELLO WORLD");
}

// Light modules on a dark ground (a screen in dark mode, laser-marked metal), upright and turned,
// read as the same symbol printed dark on light would.
TEST_F(QrDetect, LightOnDarkSymbolReads)
{
    const auto m = QrModules({"--vers=3", "-d", "https://example.org/light-on-dark"});
    ASSERT_GT(m.cols, 0);
    for (double angle : {0.0, 25.0}) {
        synth::Gray g(640, 480, 25);
        synth::Placement pl;
        pl.module = 4;
        pl.angle_deg = angle;
        synth::Draw(g, m, pl, 230, 25);
        std::string text;
        EXPECT_EQ(DecodeQrFrame(g, &text), 0) << angle;
        EXPECT_EQ(text, "https://example.org/light-on-dark") << angle;
    }
}

// Photographs read only by the later searches: a symbol filling a small image (no quiet zone,
// modules beyond width / 21; upright, tilted, and touching its ring at the corner finder), and a
// version 6 symbol under perspective whose alignment pattern lies beyond the first reach.
TEST_F(QrDetect, PhotographsOfTheLaterSearchesRead)
{
    for (const char* name : {"qrcode-2/#128", "qrcode-2/estimate-tilt", "qrcode-1/17", "qrcode-3/07"}) {
        const std::string base = std::string(TALLYO_SHARED_DIR) + "/corpus/" + name;
        std::ifstream pgm(base + ".pgm", std::ios::binary), txt(base + ".txt", std::ios::binary);
        ASSERT_TRUE(pgm && txt) << base;
        std::string magic;
        int w = 0, h = 0, max = 0;
        pgm >> magic >> w >> h >> max;
        pgm.get();
        ASSERT_EQ(magic, "P5") << name;
        ASSERT_EQ(max, 255) << name;
        synth::Gray g(w, h);
        pgm.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
        ASSERT_TRUE(pgm.good()) << name;
        const std::string want{std::istreambuf_iterator<char>(txt), std::istreambuf_iterator<char>()};
        std::string text;
        EXPECT_EQ(DecodeQrFrame(g, &text), 0) << name;
        EXPECT_EQ(text, want) << name;
    }
}

// The symbol inside a grid of `quiet` light modules on each side, with a dark band `band` modules
// thick laid against one side of the symbol (a rule or the edge of a picture printed against it):
// the finders on that side have their outer ring run on into the band.
synth::Modules WithBandAgainst(const synth::Modules& m, char side, int band, int quiet)
{
    synth::Modules g;
    g.cols = m.cols + 2 * quiet;
    g.rows = m.rows + 2 * quiet;
    g.dark.assign(static_cast<size_t>(g.cols) * g.rows, 0);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) g.dark[static_cast<size_t>(y + quiet) * g.cols + x + quiet] = m.at(x, y);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x) {
            const bool inBand = side == 't'   ? y >= quiet - band && y < quiet
                                : side == 'l' ? x >= quiet - band && x < quiet
                                              : false;
            if (inBand) g.dark[static_cast<size_t>(y) * g.cols + x] = 1;
        }
    return g;
}

// Finders that the scan sees in one direction only: a dark band against the top of the symbol
// runs the top finders' column runs on into it (rows still see them), against the left side the
// same for rows; turned a little, the cross-check goes along a diagonal. Read by the second look
// at the finder leads, with the right text.
TEST_F(QrDetect, FindersRunningIntoABandRead)
{
    const std::string want = "https://example.org/band";
    const auto m = QrModules({"--vers=3", "-d", want});
    ASSERT_GT(m.cols, 0);
    struct Case {
        char side;
        double angle;
    };
    for (const Case c : {Case{'t', 0.0}, Case{'l', 0.0}, Case{'t', 12.0}, Case{'l', -8.0}}) {
        synth::Gray g(640, 480, 235);
        synth::Placement pl;
        pl.module = 4;
        pl.angle_deg = c.angle;
        synth::Draw(g, WithBandAgainst(m, c.side, 4, 6), pl, 20, 235, 0);
        std::string text;
        EXPECT_EQ(DecodeQrFrame(g, &text), 0) << c.side << " " << c.angle;
        EXPECT_EQ(text, want) << c.side << " " << c.angle;
    }
}

// Symbols seen at a steep slant. Turned, the near finder's runs across the scan lines exceed the
// scan's size bound, or cross it askew, so only one direction sees it: the second look confirms it
// across (a column) or along a diagonal. Upright or turned a quarter, all three finders are seen
// but the far ones have modules under half the near one's: the triple is taken with the wider
// size ratio, its alignment pattern looked for at the wide reach.
TEST_F(QrDetect, SymbolsSeenAtASteepSlantRead)
{
    const std::string want = "https://example.org/slant";
    struct Case {
        int version;
        double module, tilt;
        bool tiltVertical;
        double angle;
        const char* why;
    };
    for (const Case c : {Case{2, 14, 0.5, false, 30, "seen by rows, confirmed by a column"},
                         Case{2, 10, 0.6, true, 30, "a new finder in a triple of modules over 1:2"},
                         Case{3, 18, 0.5, false, 30, "confirmed along a diagonal"},
                         Case{2, 10, 0.6, false, 0, "known finders, modules over 1:2"},
                         Case{2, 14, 0.6, true, 90, "known finders, modules over 1:2, a quarter turn"}}) {
        const auto m = QrModules({"--vers=" + std::to_string(c.version), "-d", want});
        ASSERT_GT(m.cols, 0);
        synth::Placement pl;
        pl.module = c.module;
        pl.tilt = c.tilt;
        pl.tilt_vertical = c.tiltVertical;
        pl.angle_deg = c.angle;
        std::string text;
        EXPECT_EQ(DecodeQrFrame(QrFrame(m, 640, 480, pl), &text), 0) << c.why;
        EXPECT_EQ(text, want) << c.why;
    }
}

// The symbol (with a quiet zone of four modules) drawn onto the quadrilateral of its corners (top
// left, top right, bottom right, bottom left; x, y each) in a 640 x 480 frame, 4 x 4 samples a pixel.
synth::Gray QuadFrame(const synth::Modules& m, const std::array<double, 8>& corners)
{
    synth::Gray g(640, 480, 235);
    synth::DrawIntoQuad(g, m, corners, 4);
    return g;
}

// Views so steep that the far finders have modules under half the near one's and the alignment
// pattern lies beyond the first reach of its estimate: read by the search for slanted symbols at
// the wide alignment reach.
TEST_F(QrDetect, AlignmentPatternOfASteepViewIsFound)
{
    const std::string want = "https://example.org/slant";
    struct Case {
        int version;
        std::array<double, 8> corners;
    };
    for (const Case& c :
         {Case{2, {219, 127, 404, 133, 487, 408, 74, 319}}, Case{3, {109, 133, 407, 112, 442, 450, 87, 295}}}) {
        const auto m = QrModules({"--vers=" + std::to_string(c.version), "-d", want});
        ASSERT_GT(m.cols, 0);
        std::string text;
        EXPECT_EQ(DecodeQrFrame(QuadFrame(m, c.corners), &text), 0) << c.version;
        EXPECT_EQ(text, want) << c.version;
    }
}

}  // namespace

namespace {

std::string SweepText(int version)
{
    std::string s = "V";
    s.append(std::to_string(version)).push_back(':');
    while (s.size() < static_cast<size_t>(version) * 12) s += static_cast<char>('a' + s.size() % 26);
    return s;
}

struct SweepCase {
    double module;
    int firstVersion, lastVersion;
};

class QrSweep : public QrDetect, public ::testing::WithParamInterface<SweepCase> {};

// Every version at the module size, upright and at the three quarter turns, reads exactly.
TEST_P(QrSweep, EveryVersionAndQuarterTurnReads)
{
    const SweepCase c = GetParam();
    for (int v = c.firstVersion; v <= c.lastVersion; ++v) {
        const std::string want = SweepText(v);
        const auto m = QrModules({"--vers=" + std::to_string(v), "-d", want});
        ASSERT_EQ(m.cols, 4 * v + 17) << v;
        const int side = static_cast<int>((m.cols + 8) * c.module) + 8;
        for (int angle : {0, 90, 180, 270}) {
            synth::Placement pl;
            pl.module = c.module;
            pl.angle_deg = angle;
            std::string text;
            const int rc = DecodeQrFrame(QrFrame(m, std::max(side, 64), std::max(side, 64), pl), &text);
            EXPECT_EQ(rc, 0) << "version " << v << " angle " << angle;
            EXPECT_EQ(text, rc == 0 ? want : "") << "version " << v << " angle " << angle;
        }
    }
}

// At a pixel and a half, versions 11 and up are read through the small-module path once the
// general one failed.
INSTANTIATE_TEST_SUITE_P(Modules, QrSweep,
                         ::testing::Values(SweepCase{2.0, 1, 40}, SweepCase{1.5, 1, 10}, SweepCase{1.5, 11, 40}));

}  // namespace
