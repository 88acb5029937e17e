// Frames too thin across the bars for the scan-line search (a strip of a few pixels): each line
// is read on its own, and an EAN or UPC text that only one of several lines reads is not taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "linear/linear_module.h"
#include "linear_test_util.h"

namespace pyxora::linear {
namespace {

using test::AllOn;
using test::DecodeFrame;

// A strip `height` pixels tall cut across a symbol of `module` pixels per module, with `quiet`
// modules of paper at each end.
synth::Gray Strip(const std::string& zint, int height, double module, int quiet)
{
    const synth::Modules row = synth::ZintDump(zint);
    const int width = static_cast<int>(std::ceil((row.cols + 2 * quiet) * module));
    synth::Gray g(width, height, 225);
    synth::Placement pl;
    pl.module = module;
    synth::Draw(g, synth::Stretch(row, static_cast<int>(height / module) + 4), pl, 30, 225, quiet);
    synth::Blur(g, 0.5);
    synth::Noise(g, 2);
    return g;
}

TEST(LinearThinFrames, StripsAreReadLineByLine)
{
    const LinearParams block = AllOn();
    const struct {
        const char* zint;
        int height;
        double module;
        int quiet;
        const char* text;
    } cases[] = {
        {"-b EANX -d 1234567", 1, 2.0, 6, "12345670"},  // one line, light runs shorter than the standard's
        {"-b C25INTER -d 00123456", 4, 2.0, 6, "00123456"},
        {"-b EANX -d 400638133393", 6, 2.5, 9, "4006381333931"},
        {"-b CODE128 -d THIN-7", 11, 2.0, 10, "]C0THIN-7"},
    };
    for (const auto& c : cases) {
        const test::Decoded d = DecodeFrame(Strip(c.zint, c.height, c.module, c.quiet), block.data());
        EXPECT_EQ(d.rc, 0) << c.zint;
        EXPECT_EQ(d.text, c.text) << c.zint;
    }
}

// A strip cut from a label on a dark ground: beside the bars a light run shorter than the quiet
// zone, then the dark ground up to the image border. The border stands in beyond the dark as it
// does beyond light.
TEST(LinearThinFrames, DarkGroundUpToTheBorderStandsForIt)
{
    const LinearParams block = AllOn();
    const struct {
        const char* zint;
        int lightLeft, lightRight;  // pixels of paper between the bars and the dark ground
        const char* text;
    } cases[] = {
        {"-b EANX -d 888631620056", 23, 8, "8886316200561"},
        {"-b EANX -d 888631620056", 8, 8, "8886316200561"},
        {"-b C25INTER -d 00123456", 8, 8, "00123456"},
    };
    constexpr double kModule = 3.3;
    constexpr int kDark = 12, kHeight = 11;
    for (const auto& c : cases) {
        const synth::Modules row = synth::ZintDump(c.zint);
        const int bars = static_cast<int>(std::ceil(row.cols * kModule));
        const int width = 2 * kDark + c.lightLeft + bars + c.lightRight;
        synth::Gray g(width, kHeight, 225);
        synth::Placement pl;
        pl.module = kModule;
        pl.cx = kDark + c.lightLeft + bars / 2.0;
        pl.cy = kHeight / 2.0;
        synth::Draw(g, synth::Stretch(row, kHeight), pl, 30, 225, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int k = 0; k < kDark; ++k) {
                g.at(k, y) = 25;
                g.at(width - 1 - k, y) = 25;
            }
        synth::Blur(g, 0.5);
        EXPECT_EQ(DecodeFrame(g, block.data()).text, c.text)
            << c.zint << " light " << c.lightLeft << " " << c.lightRight;
    }
}

// Two lines through "the same" EAN 13 that read two different checked texts: neither line's text
// is handed on, while two lines that agree are.
TEST(LinearThinFrames, OneLineAgainstAnotherGivesNoText)
{
    const LinearParams block = AllOn();
    const synth::Gray a = Strip("-b EANX -d 400638133393", 1, 2.5, 9);
    const synth::Gray b = Strip("-b EANX -d 400638133394", 1, 2.5, 9);
    ASSERT_EQ(a.width, b.width);
    synth::Gray disagree(a.width, 2, 225), agree(a.width, 2, 225);
    for (int x = 0; x < a.width; ++x) {
        disagree.at(x, 0) = a.at(x, 0);
        disagree.at(x, 1) = b.at(x, 0);
        agree.at(x, 0) = agree.at(x, 1) = a.at(x, 0);
    }
    EXPECT_EQ(DecodeFrame(disagree, block.data()).rc, kLinearNothingDecoded);
    EXPECT_EQ(DecodeFrame(agree, block.data()).text, "4006381333931");
    EXPECT_EQ(DecodeFrame(b, block.data()).text, "4006381333948");
}

}  // namespace
}  // namespace pyxora::linear
