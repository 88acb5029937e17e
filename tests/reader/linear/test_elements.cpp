// Element readers on synthetic runs: module counts from the standards' patterns turned into pixel
// widths with ink spread and edge jitter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "linear/scan.h"
#include "linear/symbologies.h"
#include "linear_test_util.h"

namespace pyxora::linear {
namespace {

using test::RunsFromModules;

ElementRead Read(Symbology s, const std::vector<int32_t>& runs, ReadType type, bool backward = false)
{
    return Row(s).ops.readElements(runs.data(), type, backward);
}

struct PatternCase {
    Symbology symbology;
    ReadType type;
    std::vector<int> modules;  // natural order
    bool barFirst;
    int value;
};

// Patterns of the standards, each with its value in our numbering.
const PatternCase kPatterns[] = {
    {kCode128, ReadType::kData, {2, 1, 2, 2, 2, 2}, true, 0},
    {kCode128, ReadType::kData, {2, 1, 1, 4, 1, 2}, true, 103},         // Start A
    {kCode128, ReadType::kData, {2, 1, 1, 2, 3, 2}, true, 105},         // Start C
    {kCode128, ReadType::kData, {4, 1, 1, 1, 3, 1}, true, 102},         // FNC1
    {kCode128, ReadType::kStop, {2, 3, 3, 1, 1, 1, 2}, true, 106},      // Stop with its closing bar
    {kCode39, ReadType::kData, {1, 2, 1, 1, 2, 1, 2, 1, 1}, true, 43},  // *
    {kCode39, ReadType::kData, {2, 1, 1, 2, 1, 1, 1, 1, 2}, true, 1},   // 1
    {kCode39, ReadType::kData, {1, 1, 1, 2, 1, 2, 1, 2, 1}, true, 42},  // %
    {kCode93, ReadType::kData, {1, 3, 1, 1, 1, 2}, true, 0},
    {kCode93, ReadType::kData, {3, 2, 1, 1, 1, 1}, true, 39},  // $
    {kCode93, ReadType::kStop, {1, 1, 1, 1, 4, 1, 1}, true, 47},
    {kEan13, ReadType::kData, {3, 2, 1, 1}, false, 0},                    // set A 0
    {kEan13, ReadType::kData, {1, 1, 2, 3}, false, 10},                   // set B 0
    {kEan13, ReadType::kStart, {1, 1, 1, 1, 3, 1, 2}, true, 7},           // guard, set A 7
    {kEan13, ReadType::kStop, {3, 1, 1, 2, 1, 1, 1}, true, 9},            // set C 9, guard
    {kUpcE, ReadType::kStop, {2, 3, 1, 1, 1, 1, 1, 1, 1, 1}, false, 14},  // set B 4, six-element guard
    {kInterleaved25, ReadType::kData, {2, 1, 2, 1, 1, 1, 1, 2, 1, 2}, true, 37},
    {kInterleaved25, ReadType::kStart, {1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 2, 1}, true, 19},
    {kInterleaved25, ReadType::kStop, {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 2, 1, 1}, true, 0},
    {kCodabar, ReadType::kData, {1, 1, 1, 1, 1, 2, 2}, true, 0},
    {kCodabar, ReadType::kData, {2, 1, 2, 1, 2, 1, 1}, true, 14},   // . (three wide bars)
    {kCodabar, ReadType::kStart, {1, 1, 2, 2, 1, 2, 1}, true, 16},  // a
};

TEST(LinearElements, PatternsReadUnderSpreadAndJitter)
{
    const struct {
        double module, spread, jitter;
    } conditions[] = {{3, 0, 0},     {4, 1.2, 0},    {4, -1.2, 0}, {6, 0, 1},
                      {5, 1.5, 0.7}, {5, -1.5, 0.7}, {10, 3, 0.5}, {10, -3, 0.5}};
    for (const PatternCase& p : kPatterns) {
        for (const auto& c : conditions) {
            for (bool backward : {false, true}) {
                std::vector<int32_t> runs = RunsFromModules(p.modules, c.module, p.barFirst, c.spread, c.jitter, 3);
                if (backward) std::reverse(runs.begin(), runs.end());
                const ElementRead r = Read(p.symbology, runs, p.type, backward);
                EXPECT_EQ(r.value, p.value)
                    << Row(p.symbology).name << " value " << p.value << " module " << c.module << " spread " << c.spread
                    << " jitter " << c.jitter << " backward " << backward;
            }
        }
    }
}

TEST(LinearElements, WidthHandedBackIsTheCharacterPart)
{
    // EAN start: guard (3 modules) and a digit (7) at 4 pixels a module: the digit part is 28 pixels.
    const auto runs = RunsFromModules({1, 1, 1, 1, 3, 1, 2}, 4, true);
    EXPECT_EQ(Read(kEan13, runs, ReadType::kStart).width, 28);
    EXPECT_EQ(Read(kEan13, RunsFromModules({3, 2, 1, 1}, 4, false), ReadType::kData).width, 28);
}

TEST(LinearElements, CarriedRoundingReadsWhatSingleRoundingCannot)
{
    // Rounded one by one these give 2 1 2 2 2 1 (ten modules); carrying the error gives 2 1 2 2 2 2.
    const std::vector<int32_t> runs = {8, 5, 9, 10, 10, 6};
    EXPECT_EQ(Read(kCode128, runs, ReadType::kData).value, 0);
    std::vector<int32_t> reversed(runs.rbegin(), runs.rend());
    EXPECT_EQ(Read(kCode128, reversed, ReadType::kData, true).value, 0);
}

TEST(LinearElements, WidthRejections)
{
    const struct {
        const char* what;
        Symbology symbology;
        std::vector<int32_t> runs;
    } cases[] = {
        {"zero width", kCode128, {6, 3, 0, 6, 6, 6}},
        {"widest over 4 x 4 x narrowest", kCode128, {2, 2, 2, 2, 2, 34}},
        {"Code 39: widest over 4 x 2 x narrowest", kCode39, {3, 3, 3, 3, 3, 3, 3, 3, 27}},
        {"odd bar modules", kCode128, {6, 6, 6, 6, 3, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.symbology, c.runs, ReadType::kData).value, kElementInconsistent) << c.what;
}

TEST(LinearElements, LookupRejections)
{
    const struct {
        const char* what;
        Symbology symbology;
        ReadType type;
        std::vector<int> counts;
        int code;
    } cases[] = {
        {"Code 128 stop with a thin closing bar", kCode128, ReadType::kStop, {2, 3, 3, 1, 1, 1, 1}, kElementNotInTable},
        {"Code 128 sum of 12", kCode128, ReadType::kData, {2, 2, 2, 2, 2, 2}, kElementInconsistent},
        {"Code 128 unknown", kCode128, ReadType::kData, {2, 1, 1, 1, 3, 3}, kElementNotInTable},
        {"Code 93 stop with a wide closing bar", kCode93, ReadType::kStop, {1, 1, 1, 1, 4, 1, 2}, kElementBadStopGuard},
        {"EAN start guard", kEan13, ReadType::kStart, {2, 1, 1, 3, 2, 1, 1}, kElementBadStartGuard},
        {"EAN stop guard", kEan13, ReadType::kStop, {3, 2, 1, 1, 1, 2, 1}, kElementBadStopGuard},
        {"UPC E stop guard of three", kUpcE, ReadType::kStop, {3, 2, 1, 1, 1, 1, 1, 2, 1, 1}, kElementBadStopGuard},
        {"EAN digit of eight modules", kEan13, ReadType::kData, {2, 2, 2, 2}, kElementNotInTable},
        {"two of five start",
         kInterleaved25,
         ReadType::kStart,
         {1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 1, 2, 2, 2},
         kElementBadStartGuard},
        {"two of five stop",
         kInterleaved25,
         ReadType::kStop,
         {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1},
         kElementBadStopGuard},
        {"two of five with three wide bars",
         kInterleaved25,
         ReadType::kData,
         {2, 1, 2, 1, 2, 1, 1, 2, 1, 2},
         kElementNotInTable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupPattern(c.symbology, c.counts.data(), static_cast<int>(c.counts.size()), c.type), c.code)
            << c.what;
}

TEST(LinearElements, Code39KeysWithOtherThanThreeWide)
{
    for (int wide = 0; wide <= 9; ++wide) {
        std::vector<int> counts(9, 1);
        for (int i = 0; i < wide; ++i) counts[static_cast<std::size_t>(i * 9 / std::max(wide, 1))] = 2;
        const int v = LookupPattern(kCode39, counts.data(), 9, ReadType::kData);
        if (wide == 3) {
            EXPECT_GE(v, 0);
        } else {
            EXPECT_EQ(v, kElementNotInTable) << wide;
        }
    }
    const std::vector<int> all = {2, 2, 2, 2, 2, 2, 2, 2, 2};  // key 511, past any slot
    EXPECT_EQ(LookupPattern(kCode39, all.data(), 9, ReadType::kData), kElementNotInTable);
}

TEST(LinearElements, CodabarClassification)
{
    int wide[7];
    const struct {
        const char* what;
        std::vector<int32_t> widths;
        bool start;
        bool ok;
    } cases[] = {
        {"one wide bar, one wide space", {3, 3, 3, 3, 3, 7, 7}, false, true},
        {"three wide bars", {7, 3, 7, 3, 7, 3, 3}, false, true},
        {"equal bar gaps (g1 = g3)", {8, 3, 6, 3, 4, 7, 2}, false, false},
        {"equal space gaps (h1 = h2)", {3, 3, 3, 5, 3, 7, 8}, false, false},
        {"narrow bars too far apart", {3, 3, 9, 3, 1, 7, 4}, false, false},
        {"start: bar and space over 4 apart", {2, 9, 2, 9, 7, 20, 2}, true, false},
        {"start: second-widest bar of 1 pixel", {1, 2, 1, 2, 1, 5, 4}, true, false},
        {"same as data", {1, 2, 1, 2, 1, 5, 4}, false, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyCodabar(c.widths.data(), c.start, wide), c.ok) << c.what;
}

TEST(LinearElements, ValueTests)
{
    const SymbologyRow& c128 = Row(kCode128);
    EXPECT_TRUE(c128.ops.startTest(104));
    EXPECT_FALSE(c128.ops.startTest(106));
    EXPECT_TRUE(c128.ops.stopTest(106));
    EXPECT_TRUE(Row(kEan8).ops.startTest(9));
    EXPECT_FALSE(Row(kEan8).ops.startTest(10));  // set B refused at the ends of EAN 8
    EXPECT_TRUE(Row(kEan13).ops.startTest(19));
    const struct {
        Symbology s;
        int elements;
        bool valid;
        int chars;
    } counts[] = {{kCode128, 25, true, 3},       {kCode128, 19, false, 0},      {kCode39, 29, true, 1},
                  {kCode39, 19, false, 0},       {kCode93, 31, true, 3},        {kCode93, 25, false, 0},
                  {kEan13, 59, true, 12},        {kEan8, 43, true, 8},          {kUpcE, 33, true, 6},
                  {kInterleaved25, 17, true, 2}, {kInterleaved25, 7, false, 0}, {kCodabar, 23, true, 1},
                  {kCodabar, 15, false, 0}};
    for (const auto& c : counts) {
        EXPECT_EQ(Row(c.s).ops.countValid(c.elements), c.valid) << Row(c.s).name << " " << c.elements;
        if (c.valid) {
            EXPECT_EQ(Row(c.s).ops.characterCount(c.elements), c.chars) << Row(c.s).name;
        }
    }
}

}  // namespace
}  // namespace pyxora::linear

namespace pyxora::linear {
namespace {

// Runs of a zint symbol's modules, from its first bar to its last.
std::vector<int> ModuleRuns(const synth::Modules& m)
{
    std::vector<int> runs;
    bool dark = true;
    int x = 0;
    while (x < m.cols && !m.at(x, 0)) ++x;
    for (; x < m.cols; ++x) {
        if (m.at(x, 0) == dark && !runs.empty()) {
            ++runs.back();
        } else {
            runs.push_back(1);
            dark = m.at(x, 0);
        }
    }
    return runs;
}

// Bars grown or shrunk by most of a module read as the other set's digit; the guards measure the
// spread, and the corrected runs read every digit again.
TEST(LinearElements, EanInkSpreadTakenOffByTheGuards)
{
    const struct {
        const char* zint;
        Symbology symbology;
        std::vector<int> values;
    } symbols[] = {
        {"-b EANX -d 400781732709", kEan13, {0, 10, 7, 8, 11, 17, 3, 2, 7, 0, 9, 8}},
        {"-b EANX -d 503015900393", kEan13, {0, 13, 10, 1, 5, 19, 0, 0, 3, 9, 3, 0}},
        {"-b EANX -d 9638507", kEan8, {9, 6, 3, 8, 5, 0, 7, 4}},
        {"-b UPCE -d 0123456", kUpcE, {11, 2, 3, 14, 15, 6}},
    };
    for (const auto& s : symbols) {
        const std::vector<int> modules = ModuleRuns(synth::ZintDump(s.zint));
        const SymbologyRow& row = Row(s.symbology);
        const int elements = static_cast<int>(modules.size());
        ASSERT_TRUE(row.ops.countValid(elements)) << s.zint;
        int partFailures = 0;
        for (double module : {2.3, 3.0, 4.0}) {
            for (double spread : {-0.5, -0.35, 0.0, 0.35, 0.5}) {
                const std::vector<int32_t> runs = RunsFromModules(modules, module, true, spread * module, 0.3, 7);
                std::vector<int> values(s.values.size());
                row.ops.readCharacters(runs.data(), elements, values.data());
                if (values != s.values) ++partFailures;
                std::vector<int32_t> corrected(runs.size());
                ASSERT_TRUE(InkSpreadCorrected(s.symbology, runs.data(), elements, corrected.data()));
                ASSERT_GE(row.ops.readCharacters(corrected.data(), elements, values.data()), 0);
                EXPECT_EQ(values, s.values) << s.zint << " module " << module << " spread " << spread;
            }
        }
        EXPECT_GT(partFailures, 0) << s.zint << ": the spread should defeat the plain reading somewhere";
    }
    // Other symbologies and element counts have no guards to measure.
    const std::vector<int32_t> runs(59, 3);
    std::vector<int32_t> out(59);
    EXPECT_FALSE(InkSpreadCorrected(kCode128, runs.data(), 59, out.data()));
    EXPECT_FALSE(InkSpreadCorrected(kEan13, runs.data(), 43, out.data()));
}

// A symbol at 1.3 to 2.3 pixels a module, each pixel the mean of the modules it covers, at eight
// print positions: whole-pixel runs put an edge a pixel off, and at 1.3 pixels a module the
// symbol reads wrong or not at all at some positions; with the edges placed inside the pixels by
// their grey it reads at every position.
TEST(LinearElements, SubPixelWidthsFollowTheGrey)
{
    const synth::Modules row = synth::ZintDump("-b EANX -d 590123412345");
    const std::vector<int> modules = ModuleRuns(row);
    const std::vector<int> want = {9, 10, 11, 2, 3, 14, 1, 2, 3, 4, 5, 7};
    const int elements = static_cast<int>(modules.size());
    ASSERT_EQ(elements, 59);
    const SymbologyRow& ean = Row(kEan13);
    for (const double module : {1.3, 1.5, 2.3}) {
        int wholeFailures = 0;
        for (int phase = 0; phase < 8; ++phase) {
            // The line: 10 modules of paper, the symbol from its first bar, 10 modules of paper.
            const double left = 10 * module + phase / 8.0;
            const int width = static_cast<int>(std::ceil(2 * left + 95 * module));
            synth::Gray g(width, 1, 200);
            int firstBar = 0;
            while (!row.at(firstBar, 0)) ++firstBar;
            for (int x = 0; x < width; ++x) {
                int dark = 0;
                for (int k = 0; k < 8; ++k) {
                    const int m = static_cast<int>(std::floor((x + (k + 0.5) / 8 - left) / module)) + firstBar;
                    dark += m >= firstBar && m < row.cols && row.at(m, 0) ? 1 : 0;
                }
                g.at(x, 0) = static_cast<uint8_t>(200 - (200 - 30) * dark / 8);
            }
            std::vector<int32_t> runs(static_cast<std::size_t>(2 * width + 2));
            int count = 0;
            ASSERT_EQ(ExtractRunWidthsLightEnds(g.pixels.data(), width, runs.data(), 2 * width + 2, &count), 0);
            ASSERT_EQ(count, 61) << "module " << module << " phase " << phase;
            std::vector<int> values(12);
            ean.ops.readCharacters(runs.data() + 1, elements, values.data());
            wholeFailures += values != want ? 1 : 0;
            std::vector<int32_t> fine(59);
            ASSERT_TRUE(SubPixelWidths(g.pixels.data(), width, runs.data(), count, 1, elements, fine.data()));
            double total = 0;
            for (const int32_t w : fine) total += w / 64.0;
            EXPECT_NEAR(total, 95 * module, 1.0) << "module " << module << " phase " << phase;
            ASSERT_GE(ean.ops.readCharacters(fine.data(), elements, values.data()), 0);
            EXPECT_EQ(values, want) << "module " << module << " phase " << phase;
        }
        if (module < 1.4) {
            EXPECT_GT(wholeFailures, 0) << "module " << module;
        }
    }
    // The runs asked for must lie inside the line's runs, after a light run.
    const std::vector<uint8_t> line = {200, 200, 30, 30, 200, 200, 30, 200, 200};
    const std::vector<int32_t> runs = {2, 2, 2, 1, 2};
    int32_t out[4];
    EXPECT_FALSE(SubPixelWidths(line.data(), 9, runs.data(), 5, 0, 3, out));
    EXPECT_FALSE(SubPixelWidths(line.data(), 9, runs.data(), 5, 1, 4, out));
    EXPECT_TRUE(SubPixelWidths(line.data(), 9, runs.data(), 5, 1, 3, out));
}

// A character much wider or narrower than the one before it is unread: EAN 13 allows 1.5 times,
// EAN 8 only 1.19 and Interleaved 2 of 5 1.1 per digit pair. One character's runs are scaled
// exactly (20 pixels a module); the ones before it still read.
TEST(LinearElements, WidthToleranceBetweenCharacters)
{
    const struct {
        const char* zint;
        Symbology symbology;
        int firstRun, runCount;  // the scaled character's runs
        double scale;
        std::vector<int> values;
    } cases[] = {
        {"-b EANX -d 400638133393", kEan13, 11, 4, 1.2, {0, 10, 6, 3, 18, 11, 3, 3, 3, 9, 3, 1}},
        {"-b EANX -d 9638507", kEan8, 11, 4, 1.2, {9, 6, -1, -1, 5, 0, 7, 4}},
        {"-b EANX -d 9638507", kEan8, 11, 4, 1.15, {9, 6, 3, 8, 5, 0, 7, 4}},
        {"-b C25INTER -d 123456", kInterleaved25, 14, 10, 1.15, {1, 2, -1, -1, -1, -1}},
        {"-b C25INTER -d 123456", kInterleaved25, 14, 10, 1.05, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        const std::vector<int> modules = ModuleRuns(synth::ZintDump(c.zint));
        std::vector<int32_t> runs = RunsFromModules(modules, 20, true);
        for (int k = c.firstRun; k < c.firstRun + c.runCount; ++k)
            runs[static_cast<std::size_t>(k)] =
                static_cast<int32_t>(std::lround(runs[static_cast<std::size_t>(k)] * c.scale));
        const SymbologyRow& row = Row(c.symbology);
        const int elements = static_cast<int>(runs.size());
        ASSERT_TRUE(row.ops.countValid(elements)) << c.zint;
        std::vector<int> values(c.values.size(), -2);
        ASSERT_GE(row.ops.readCharacters(runs.data(), elements, values.data()), 0) << c.zint;
        EXPECT_EQ(values, c.values) << c.zint << " scaled " << c.scale;
    }
}

// Interleaved 2 of 5 seen at a slant: each digit pair narrower than the one before by the same
// factor. Beyond the guard's 1.1 from pair to pair, the pairs still read where they follow the
// steady trend of all the pairs; a pair scaled off that trend stays unread.
TEST(LinearElements, InterleavedAtASlantReadsAlongTheTrend)
{
    const std::vector<int> modules = ModuleRuns(synth::ZintDump("-b C25INTER -d 30712345000010"));
    const std::vector<int> digits = {3, 0, 7, 1, 2, 3, 4, 5, 0, 0, 0, 0, 1, 0};
    const struct {
        double step;               // width factor from one digit pair to the next
        int off;                   // a pair scaled by a further 1.25, -1: none
        int unreadFrom, unreadTo;  // digits expected unread
    } cases[] = {
        {1.0, -1, 0, 0},
        {0.85, -1, 0, 0},
        {1.2, -1, 0, 0},
        {0.85, 3, 6, 10},  // the pair off the trend and the one after it, whose guard and trend both fail
    };
    const SymbologyRow& itf = Row(kInterleaved25);
    for (const auto& c : cases) {
        std::vector<int32_t> runs = RunsFromModules(modules, 12, true);
        ASSERT_EQ(runs.size(), 77u);
        // The start guard keeps its width; pair p (runs 4 + 10 p ..) is scaled by step^p.
        for (int k = 4; k < 77; ++k) {
            const int p = std::min((k - 4) / 10, 6);
            const double scale = std::pow(c.step, p) * (p == c.off ? 1.4 : 1.0);
            runs[static_cast<std::size_t>(k)] =
                static_cast<int32_t>(std::lround(runs[static_cast<std::size_t>(k)] * scale));
        }
        std::vector<int> want = digits;
        for (int i = c.unreadFrom; i < c.unreadTo; ++i) want[static_cast<std::size_t>(i)] = -1;
        std::vector<int> values(14, -2);
        ASSERT_GE(itf.ops.readCharacters(runs.data(), 77, values.data()), 0);
        EXPECT_EQ(values, want) << "step " << c.step << " off " << c.off;
    }
}

}  // namespace
}  // namespace pyxora::linear
