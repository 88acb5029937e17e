// Symbol edges of EAN, UPC and Interleaved 2 of 5: a start or stop pattern that the bars of a
// longer symbol happen to contain is no edge, so their texts are never handed on in part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linear/linear_module.h"
#include "linear_test_util.h"
#include "reader/synth/linear_frames.h"

namespace pyxora::linear {
namespace {

using test::AllOn;
using test::DecodeFrame;

// Dark/light runs of a one-row dump, dark first.
std::vector<int> RunsOf(const synth::Modules& row)
{
    std::vector<int> runs;
    int x = 0;
    while (x < row.cols && !row.at(x, 0)) ++x;
    while (x < row.cols) {
        const bool dark = row.at(x, 0);
        int w = 0;
        while (x < row.cols && row.at(x, 0) == dark) ++x, ++w;
        runs.push_back(w);
    }
    if (runs.size() % 2 == 0) runs.pop_back();  // ends with a bar
    return runs;
}

// A module grid of `rows` rows: the symbol's runs up to `keep` (a bar), then on every row but the
// top `streak` ones the same number of further runs of random narrow and wide widths (bars going on
// where the symbol was read in part), ending in a bar; on the top rows the print there is
// missing, as under a streak of glare.
synth::Modules Continued(const std::vector<int>& runs, size_t keep, int narrow, int wide, int rows, int streak)
{
    std::mt19937 rng(5);
    std::vector<int> tail;
    for (size_t i = keep; i < runs.size() + 4; ++i) tail.push_back(rng() % 3 == 0 ? wide : narrow);
    if (tail.size() % 2 != 0) tail.pop_back();  // a space first, a bar last
    synth::Modules m;
    int kept = 0, all = 0;
    for (size_t i = 0; i < keep; ++i) kept += runs[i];
    all = kept;
    for (int w : tail) all += w;
    m.cols = all;
    m.rows = rows;
    m.dark.assign(size_t(rows) * size_t(all), 0);
    for (int y = 0; y < rows; ++y) {
        int x = 0;
        const size_t upTo = y < streak ? keep : keep + tail.size();
        for (size_t i = 0; i < upTo; ++i) {
            const int w = i < keep ? runs[i] : tail[i - keep];
            if (i % 2 == 0)
                for (int k = 0; k < w; ++k) m.dark[size_t(y) * size_t(all) + size_t(x + k)] = 1;
            x += w;
        }
    }
    return m;
}

synth::Gray Frame(const synth::Modules& m)
{
    synth::Gray g(640, 480, 235);
    synth::Placement pl;
    pl.module = 3;
    synth::Draw(g, m, pl, 20, 235, 12);
    synth::Blur(g, 0.6);
    synth::Noise(g, 3);
    return g;
}

// The first digits of a longer symbol, with its start pattern and a stop pattern that its bars
// happen to hold: the search finds that stop on the two scan lines where glare took the bars after
// it away, but the lines below show the bars going on, and a text is only voted from lines whose
// symbol shows a light run of at least five of its own narrow widths or modules on both sides.
TEST(LinearSymbolEdges, StopPatternInsideLongerBarsIsNoEdge)
{
    const LinearParams block = AllOn();
    const struct {
        const char* zint;
        size_t keep;  // runs up to the stop pattern found inside the bars
        int narrow, wide;
        const char* partial;
    } cases[] = {
        // "1034" and the first bar, space and bar of the pair "82" (wide, narrow, narrow: a stop).
        {"-b C25INTER -d 1034820731", 4 + 20 + 3, 1, 3, "1034"},
    };
    for (const auto& c : cases) {
        const std::vector<int> runs = RunsOf(synth::ZintDump(c.zint));
        const synth::Gray g = Frame(Continued(runs, c.keep, c.narrow, c.wide, 26, 4));
        const test::Decoded d = DecodeFrame(g, block.data());
        EXPECT_NE(d.text, c.partial) << c.zint;
        // The same print without the bars going on is a symbol of its own and is read.
        const synth::Gray whole = Frame(Continued(runs, c.keep, c.narrow, c.wide, 26, 26));
        EXPECT_EQ(DecodeFrame(whole, block.data()).text, c.partial) << c.zint;
    }
}

// A frame of `width` pixels (at least the symbol's) holding `runs` at 3 pixels per module, `gap`
// pixels of paper between the image's left border and the first bar; paper to the right.
synth::Gray AtLeftBorder(const std::vector<int>& runs, int gap, int width)
{
    constexpr int kModule = 3, kHeight = 90;
    synth::Gray g(width, kHeight, 235);
    int x = gap;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i % 2 == 0)
            for (int y = 10; y < kHeight - 10; ++y)
                for (int k = 0; k < runs[i] * kModule && x + k < width; ++k)
                    g.pixels[size_t(y) * size_t(width) + size_t(x + k)] = 20;
        x += runs[i] * kModule;
    }
    synth::Blur(g, 0.6);
    return g;
}

// Interleaved 2 of 5 has no check digit and no fixed length: bars cut by the image border on one
// side, after a space that a start pattern follows, are a shorter symbol of their own as far as
// the line can tell. The border stands in for the quiet zone only where the line meets it on both
// sides (a frame holding nothing but the symbol).
TEST(LinearSymbolEdges, InterleavedCutByTheBorderOnOneSideIsNotRead)
{
    const LinearParams block = AllOn();
    const std::vector<int> runs = RunsOf(synth::ZintDump("-b C25INTER -d 5678"));
    int modules = 0;
    for (int w : runs) modules += w;
    const int narrow = 3;
    // Two narrow widths of a wide space before the bars, then the border: what is left of a longer
    // symbol whose pair "5678" followed that space.
    EXPECT_EQ(DecodeFrame(AtLeftBorder(runs, 2 * narrow, 640), block.data()).text, "");
    // The same print cropped to its bars on both sides, and with a quiet zone of its own.
    EXPECT_EQ(DecodeFrame(AtLeftBorder(runs, 2 * narrow, 3 * modules + 4 * narrow), block.data()).text, "5678");
    EXPECT_EQ(DecodeFrame(AtLeftBorder(runs, 10 * narrow, 640), block.data()).text, "5678");
}

// EAN 13 symbols of the same guards and first digit in stripes two modules high, one after
// another down the bars: the lines through one symbol's place read different texts.
synth::Modules Stripes(const std::vector<std::string>& texts)
{
    std::vector<std::vector<int>> runs;
    for (const std::string& t : texts) runs.push_back(RunsOf(synth::ZintDump("-b EANX -d " + t)));
    synth::Modules m;
    for (int w : runs[0]) m.cols += w;
    m.rows = 48;
    m.dark.assign(size_t(m.rows) * size_t(m.cols), 0);
    for (int y = 0; y < m.rows; ++y) {
        const std::vector<int>& r = runs[size_t(y / 2) % runs.size()];
        EXPECT_EQ(r.size(), runs[0].size());
        int x = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            if (i % 2 == 0)
                for (int k = 0; k < r[i]; ++k) m.dark[size_t(y) * size_t(m.cols) + size_t(x + k)] = 1;
            x += r[i];
        }
    }
    return m;
}

// Three symbols that differ from "5901234123457" in two digits each (the check digit still valid)
// and in different places: every position's majority over the lines is the text no line reads,
// and it passes the check. A text is only handed on when some line read it without contradicting
// it anywhere.
TEST(LinearSymbolEdges, TextNoLineReadsIsNotHandedOn)
{
    const LinearParams block = AllOn();
    const test::Decoded d = DecodeFrame(Frame(Stripes({"507123412345", "590124112345", "590123412415"})), block.data());
    EXPECT_NE(d.text, "5901234123457");
    // One of the symbols alone is read.
    EXPECT_EQ(DecodeFrame(Frame(Stripes({"507123412345"})), block.data()).text, "5071234123457");
}

// Lines through one symbol's place that read two texts, each in full on several lines and each
// passing the check (as where a block or a smudge over part of the bars reads as other bars): the
// majority of one does not say which is printed, and neither is handed on.
TEST(LinearSymbolEdges, TwoTextsReadInFullOnTheSameSymbolAreNotHandedOn)
{
    const LinearParams block = AllOn();
    EXPECT_EQ(DecodeFrame(Frame(Stripes({"507123412345", "590124112345"})), block.data()).text, "");
}

// A symbol of one module per pixel and a little more: a one-module space often straddles two
// pixels and shows as two half-grey ones, which the runs count as a space of two pixels and the
// bar beside it one pixel short. Both errors stay inside one character, which then reads as
// another valid digit, and every line through the symbol shares them. Across print positions and
// digits, the reader gives the symbol's own text or nothing; with the edges placed inside the
// pixels by their grey it reads more than half of them at 1.1 pixels a module and nearly all from
// 1.2 on (whole-pixel runs read none at 1.1 and 1.2).
TEST(LinearSymbolEdges, SmallModulesEdgesInsidePixelsGiveNoOtherText)
{
    const LinearParams block = AllOn();
    constexpr int kWidth = 240, kHeight = 240, kLeft = 60, kTop = 20;
    const struct {
        double module, blur;
        int reads;  // of 96 frames, at least
    } cases[] = {{1.1, 0.0, 50}, {1.2, 0.5, 80}, {1.5, 0.3, 94}};
    for (const auto& c : cases) {
        int wrong = 0, read = 0;
        std::mt19937 rng(11);
        for (int symbol = 0; symbol < 12; ++symbol) {
            std::string digits;
            do {
                digits.clear();
                for (int i = 0; i < 6; ++i) digits.push_back(char('0' + rng() % 10));
            } while (synth::UpcEExpansion(digits).empty());
            const std::string expected = "0" + digits + synth::LinearMod10(synth::UpcEExpansion(digits));
            const synth::Modules row = synth::ZintDump("-b UPCE -d " + digits);
            for (int phase = 0; phase < 8; ++phase) {
                const double shift = phase / 8.0;
                synth::Gray g(kWidth, kHeight, 200);
                // Each pixel takes the mean of its area over the modules (eight samples across).
                for (int x = 0; x < kWidth; ++x) {
                    int dark = 0;
                    for (int k = 0; k < 8; ++k) {
                        const int m = int(std::floor((x - kLeft + (k + 0.5) / 8 - shift) / c.module));
                        dark += m >= 0 && m < row.cols && row.at(m, 0) ? 1 : 0;
                    }
                    const auto v = uint8_t(200 - (200 - 30) * dark / 8);
                    for (int y = kTop; y < kHeight - kTop; ++y) g.pixels[size_t(y) * size_t(kWidth) + size_t(x)] = v;
                }
                synth::Blur(g, c.blur);
                const std::string text = DecodeFrame(g, block.data()).text;
                read += text == expected ? 1 : 0;
                if (!text.empty() && text != expected) {
                    ++wrong;
                    ADD_FAILURE() << expected << " read as " << text << " (module " << c.module << ", shift " << shift
                                  << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "module " << c.module;
        EXPECT_GE(read, c.reads) << "module " << c.module;
    }
}

// Interleaved 2 of 5 with a light label over one end of the bars on part of their height: the
// lines through the label read a shorter symbol with a quiet zone of its own, and only a few lines
// past the label read the whole symbol, too few to outvote them. A shorter text that a line of the
// same pair read as the start or the end of a longer symbol is not handed on.
TEST(LinearSymbolEdges, InterleavedUnderALabelAtOneEndIsNotReadShort)
{
    const LinearParams block = GlueLinearParams();
    synth::LinearFrameParams p;
    p.seed = 1180830065;
    p.symbol = synth::LinearSymbol::Itf;
    p.data = p.expected = "9303973731";
    p.module = 2.86;
    p.angle = 71.6;
    p.blur = 0.29;
    p.noise = 7;
    p.quiet = 2;
    p.barHeight = 106;
    p.ink = 51;
    p.paper = 221;
    p.background = 219;
    p.blockAt = -0.49;  // over the first digits, 58 % of the bars' height
    p.blockWidth = 0.3;
    p.blockHeight = 0.58;
    p.blockLevel = 239;
    const std::string text = DecodeFrame(synth::DrawLinearFrame(p), block.data()).text;
    EXPECT_TRUE(text.empty() || text == p.expected) << p.Describe() << ": read " << text;
}

// An EAN 13 at 3 pixels per module, `mirrored` (read from its right end, as upside down) or not,
// whose outer guard at the symbol's start is printed in `guardInk` (the other bars in 20), under
// a blur of `sigma`: printers often draw the long guard bars paler, and blur then fills their
// one-module space to a shallow rise inside what the edges take for one wide bar.
synth::Gray PaleGuardFrame(const synth::Modules& row, int guardInk, double sigma, bool mirrored)
{
    constexpr int kModule = 3;
    synth::Gray g(640, 480, 235);
    const int x0 = (640 - row.cols * kModule) / 2;
    for (int x = 0; x < row.cols * kModule; ++x) {
        const int module = x / kModule;
        if (!row.at(module, 0)) continue;
        const int ink = module < 3 ? guardInk : 20;
        const int px = mirrored ? x0 + row.cols * kModule - 1 - x : x0 + x;
        for (int y = 150; y < 330; ++y) g.at(px, y) = static_cast<uint8_t>(ink);
    }
    synth::Blur(g, sigma);
    synth::Noise(g, 1);
    return g;
}

// The start guard's space of a blurred symbol shows only as a shallow rise: the search splits the
// guard's dark run where that rise lies between two bars of a guard's widths beside a quiet zone,
// on the lines where the symbol's other end was found, and reads the pair's lines with shallow
// valleys kept. A guard whose space left no rise at all stays unread, and no other text comes of
// either.
TEST(LinearSymbolEdges, BlurredPaleGuardIsSplitAtItsShallowSpace)
{
    const LinearParams block = AllOn();
    const synth::Modules row = synth::ZintDump("-b EANX -d 500021300283");
    ASSERT_EQ(row.cols, 95);
    const struct {
        int guardInk;
        double sigma;
        bool mirrored;
        const char* text;
    } cases[] = {
        {150, 1.6, false, "5000213002834"},
        {150, 1.6, true, "5000213002834"},
        {20, 1.6, false, "5000213002834"},  // the same blur with a dark guard: the regular edges
        {175, 3.0, false, ""},              // a space blurred flat
    };
    for (const auto& c : cases) {
        const synth::Gray g = PaleGuardFrame(row, c.guardInk, c.sigma, c.mirrored);
        EXPECT_EQ(DecodeFrame(g, block.data()).text, c.text)
            << "guard ink " << c.guardInk << " blur " << c.sigma << (c.mirrored ? " mirrored" : "");
    }
}

}  // namespace
}  // namespace pyxora::linear
