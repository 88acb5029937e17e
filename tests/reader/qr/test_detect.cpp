// Detection end to end on synthetic frames.
#include <gtest/gtest.h>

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
