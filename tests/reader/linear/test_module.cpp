// The module's entries: names, default block, argument checks, results, the orientation test, the
// choice between symbols, the time budget and frames without a symbol.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/grow.h"
#include "linear/linear_module.h"
#include "linear/symbologies.h"
#include "linear_test_util.h"

namespace pyxora::linear {
namespace {

using test::AllOn;
using test::DecodeFrame;
using test::DrawLinear;
using test::Render;

const DecoderModule& Module()
{
    return *Linear1D_Decoder();
}

TEST(LinearModule, TableAndNames)
{
    const DecoderModule& m = Module();
    EXPECT_EQ(m.magic, kDecoderModuleMagic);
    EXPECT_EQ(m.module_number, 2);
    EXPECT_EQ(m.symbology, 16);
    EXPECT_EQ(m.DecodeMatrix, nullptr);
    EXPECT_NE(m.CreateDecoder(0), nullptr);
    EXPECT_EQ(m.DestroyDecoder(m.CreateDecoder(0)), 0);
    const struct {
        int32_t id;
        const char* name;
    } names[] = {
        {18, "Code 128"},           {17, "Code 39"}, {19, "Code 93"}, {21, "EAN 13"}, {22, "EAN 8"}, {24, "UPC E"},
        {20, "Interleaved 2 of 5"}, {26, "Codabar"}, {23, "UPC A"},   {25, "EAN 128"}};
    for (const auto& n : names) {
        ASSERT_NE(m.GetSymbologyName(n.id), nullptr) << n.id;
        EXPECT_STREQ(m.GetSymbologyName(n.id), n.name);
    }
    EXPECT_EQ(m.GetSymbologyName(16), nullptr);
    EXPECT_EQ(m.GetSymbologyName(0), nullptr);
}

TEST(LinearModule, DefaultBlock)
{
    const DecoderModule& m = Module();
    LinearParams block{};
    EXPECT_EQ(m.GetDefaultParams(nullptr), kDecodeMissing);
    EXPECT_EQ(m.GetDefaultParams(block.data()), kDecodeWrongTag);
    EXPECT_EQ(m.SetDefaultParams(block.data()), kDecodeWrongTag);
    block[0] = kLinearParamsTag;
    ASSERT_EQ(m.GetDefaultParams(block.data()), 0);
    const LinearParams factory = FactoryLinearParams();
    EXPECT_EQ(block, factory);
    EXPECT_EQ(block[linear_word::kCodabar], 0);
    EXPECT_EQ(block[linear_word::kCode39Check], 0);

    // A Codabar symbol with the defaults (no block): off until the defaults turn it on.
    const synth::Gray frame = DrawLinear(synth::ZintDump("-b CODABAR -d A2024B"), Render{});
    EXPECT_EQ(DecodeFrame(frame, nullptr).rc, kLinearNothingDecoded);
    block[linear_word::kCodabar] = 1;
    ASSERT_EQ(m.SetDefaultParams(block.data()), 0);
    EXPECT_EQ(DecodeFrame(frame, nullptr).text, "2024");
    ASSERT_EQ(m.SetDefaultParams(factory.data()), 0);
}

TEST(LinearModule, ArgumentChecks)
{
    const DecoderModule& m = Module();
    std::vector<uint8_t> pixels(64 * 64, 200);
    LinearParams block = AllOn();
    DecodeResult* results = nullptr;
    const struct {
        const char* what;
        void (*change)(DecodeImage&, LinearParams&);
        bool nullImage, nullResults;
        int32_t code;
    } cases[] = {
        {"no image", [](DecodeImage&, LinearParams&) {}, true, false, kDecodeMissing},
        {"no results place", [](DecodeImage&, LinearParams&) {}, false, true, kDecodeMissing},
        {"block tag", [](DecodeImage&, LinearParams& p) { p[0] = 1; }, false, false, kDecodeWrongTag},
        {"image tag", [](DecodeImage& i, LinearParams&) { i.tag = 0; }, false, false, kDecodeWrongTag},
        {"format", [](DecodeImage& i, LinearParams&) { i.format = 1; }, false, false, kDecodeBadFormat},
        {"zero width", [](DecodeImage& i, LinearParams&) { i.width = 0; }, false, false, kDecodeBadArgument},
        {"negative height", [](DecodeImage& i, LinearParams&) { i.height = -4; }, false, false, kDecodeBadArgument},
        {"no pixels", [](DecodeImage& i, LinearParams&) { i.pixels = nullptr; }, false, false, kDecodeBadArgument},
        {"blank page", [](DecodeImage&, LinearParams&) {}, false, false, kLinearNoEdges},
    };
    for (const auto& c : cases) {
        DecodeImage image;
        image.width = image.height = image.stride = 64;
        image.pixels = pixels.data();
        LinearParams p = block;
        c.change(image, p);
        EXPECT_EQ(
            m.Decode(nullptr, p.data(), c.nullImage ? nullptr : &image, c.nullResults ? nullptr : &results, nullptr),
            c.code)
            << c.what;
        EXPECT_EQ(results, nullptr) << c.what;
    }
}

TEST(LinearModule, FreeResults)
{
    const DecoderModule& m = Module();
    EXPECT_EQ(m.FreeResults(nullptr, 1), 0);
    DecodeResult* r = AllocDecodeResults(1);
    ASSERT_NE(r, nullptr);
    r->tag = 1;
    EXPECT_EQ(m.FreeResults(r, 1), kDecodeWrongTag);
    r->tag = kDecodeResultTag;
    r->version = 2;
    EXPECT_EQ(m.FreeResults(r, 1), kDecodeBadArgument);
    r->version = kDecodeResultVersion;
    ASSERT_EQ(SetDecodeResultText(r, "x", 1, 18), 0);
    EXPECT_EQ(m.FreeResults(r, 1), 0);
}

// Fails the allocation number `g_failAt` (counting from 1) of the decode core.
int g_allocations = 0;
int g_failAt = 0;
void* FailingAlloc(size_t bytes)
{
    return ++g_allocations == g_failAt ? nullptr : std::malloc(bytes);
}

TEST(LinearModule, OutOfMemoryAnywhereLeaksNothing)
{
    const synth::Gray frame = DrawLinear(synth::ZintDump("-b CODE128 -d Memory"), Render{});
    const LinearParams block = AllOn();
    int failures = 0;
    for (g_failAt = 1; g_failAt < 400; ++g_failAt) {
        g_allocations = 0;
        SetCoreAllocator(&FailingAlloc);
        const test::Decoded d = DecodeFrame(frame, block.data());
        SetCoreAllocator(nullptr);
        if (g_allocations < g_failAt) {
            EXPECT_EQ(d.text, "]C0Memory");
            break;
        }
        EXPECT_TRUE(d.rc == kDecodeNoMemory || d.text == "]C0Memory") << g_failAt << " " << d.rc;
        failures += d.rc == kDecodeNoMemory;
    }
    EXPECT_GT(failures, 0);
}

TEST(LinearModule, SmallAndPortraitImages)
{
    const LinearParams block = AllOn();
    // Four rows of a symbol: the spacing is 0, every probe is the middle row or column.
    synth::Gray flat(400, 4, 235);
    const synth::Modules row = synth::ZintDump("-b CODE128 -d 1234");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < row.cols; ++x)
            for (int k = 0; k < 3; ++k) flat.at(40 + 3 * x + k, y) = row.at(x, 0) ? 20 : 235;
    // The search finds no group (a group needs two scan lines); the rows are read one by one.
    const test::Decoded thin = DecodeFrame(flat, block.data());
    EXPECT_EQ(thin.rc, 0);
    EXPECT_EQ(thin.text, "]C01234");

    // Portrait, 100 x 600: four of the five probe columns lie outside the image and are skipped; the
    // one inside finds the turned symbol, which is read along the columns.
    Render r;
    r.module = 2;
    r.angle = 90;
    synth::Gray portrait = DrawLinear(synth::ZintDump("-b CODE128 -d 42"), r);
    synth::Gray cut(100, 600, 235);
    for (int y = 0; y < 600 && y < portrait.height; ++y)
        for (int x = 0; x < 100; ++x) cut.at(x, y) = portrait.at(x + (portrait.width - 100) / 2, y);
    const test::Decoded p = DecodeFrame(cut, block.data());
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.text, "]C042");
}

TEST(LinearModule, StrideWiderThanTheImage)
{
    const synth::Gray frame = DrawLinear(synth::ZintDump("-b CODE39 -d STRIDE"), Render{});
    const int stride = frame.width + 37;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * frame.height, 0);
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(&frame.pixels[static_cast<size_t>(y) * frame.width], frame.width,
                    &pixels[static_cast<size_t>(y) * stride]);
    DecodeImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.stride = stride;
    image.pixels = pixels.data();
    LinearParams block = AllOn();
    DecodeResult* results = nullptr;
    ASSERT_EQ(Module().Decode(nullptr, block.data(), &image, &results, nullptr), 0);
    EXPECT_EQ(std::string(results->text), "STRIDE");
    EXPECT_EQ(results->symbology, kIdCode39);
    Module().FreeResults(results, 1);
}

// Two symbols side by side in one frame.
synth::Gray TwoSymbols(const char* first, const char* second, bool firstNearCentre)
{
    synth::Gray g(900, 500, 235);
    synth::Placement pl;
    pl.module = 2;
    pl.cx = 450;
    pl.cy = firstNearCentre ? 250 : 110;
    synth::Draw(g, synth::Stretch(synth::ZintDump(first), 30), pl, 20, 235, 12);
    pl.cy = firstNearCentre ? 410 : 250;
    synth::Draw(g, synth::Stretch(synth::ZintDump(second), 30), pl, 20, 235, 12);
    return g;
}

TEST(LinearModule, LongerTextWinsThenTheOneNearerTheCentre)
{
    const LinearParams block = AllOn();
    EXPECT_EQ(DecodeFrame(TwoSymbols("-b CODE128 -d SHORT", "-b CODE128 -d LONGER-TEXT", true), block.data()).text,
              "]C0LONGER-TEXT");
    EXPECT_EQ(DecodeFrame(TwoSymbols("-b CODE128 -d LEFT1", "-b CODE128 -d RIGHT", true), block.data()).text,
              "]C0LEFT1");
    EXPECT_EQ(DecodeFrame(TwoSymbols("-b CODE128 -d LEFT1", "-b CODE128 -d RIGHT", false), block.data()).text,
              "]C0RIGHT");
}

TEST(LinearModule, ScratchedLinesAreOutvoted)
{
    Render r;
    r.barHeight = 120;
    synth::Gray g = DrawLinear(synth::ZintDump("-b EANX -d 400638133393"), r);
    for (int y = g.height / 2 - 40; y < g.height / 2 + 40; y += 16)
        for (int x = 0; x < g.width; ++x) g.at(x, y) = g.at(x, y + 1) = (x / 5) % 3 == 0 ? 20 : 235;
    const LinearParams block = AllOn();
    EXPECT_EQ(DecodeFrame(g, block.data()).text, "4006381333931");
}

// Labels cut at their first and last bar: the bars at the image's left and right edges are read.
TEST(LinearModule, BarsTouchingTheImageEdges)
{
    const LinearParams block = AllOn();
    const struct {
        const char* zint;
        const char* text;
    } cases[] = {
        {"-b CODE39 -d TEST-SHEET", "TEST-SHEET"},
        {"-b CODABAR -d A1234567890A", "1234567890"},
        {"-b CODE128 -d EDGE-42", "]C0EDGE-42"},
    };
    for (const auto& c : cases) {
        Render r;
        r.quiet = 0;
        const synth::Gray frame = DrawLinear(synth::ZintDump(c.zint), r);
        const int mid = frame.height / 2;
        int left = 0, right = frame.width - 1;
        while (left < right && frame.at(left, mid) > 128) ++left;
        while (right > left && frame.at(right, mid) > 128) --right;
        ASSERT_LT(left, right) << c.zint;
        synth::Gray cut(right - left + 1, frame.height);
        for (int y = 0; y < frame.height; ++y)
            for (int x = left; x <= right; ++x) cut.at(x - left, y) = frame.at(x, y);
        EXPECT_EQ(DecodeFrame(cut, block.data()).text, c.text) << c.zint;
    }
}

// A Codabar label printed at one pixel per module: the regular rows refuse its start character
// (a narrow bar of one pixel), the Codabar-only second search reads it; the same label with the
// switch off gives nothing.
TEST(LinearModule, CodabarAtOnePixelPerModule)
{
    const synth::Modules row = synth::ZintDump("-b CODABAR -d A31117013206375A");
    synth::Gray frame(640, 480, 230);
    const int left = (frame.width - row.cols) / 2;
    for (int y = 200; y < 280; ++y)
        for (int x = 0; x < row.cols; ++x)
            if (row.at(x, 0)) frame.at(left + x, y) = 25;
    LinearParams block = AllOn();
    EXPECT_EQ(DecodeFrame(frame, block.data()).text, "31117013206375");
    block[linear_word::kCodabar] = 0;
    EXPECT_EQ(DecodeFrame(frame, block.data()).rc, kLinearNothingDecoded);
}

// The scan lines skip lines of under 24 grey levels (paper and sensor noise), and Code 93, which
// has no quiet zone of its own, needs a light run beside its start and stop wider than their outer
// bar. Neither may cost a symbol a camera shows: faint print a little above that range, and a Code 93
// whose margin of a few modules meets a dark surface.
TEST(LinearModule, FaintPrintAndNarrowMarginsRead)
{
    struct Case {
        const char* zint;
        const char* text;
        uint8_t ink, paper, background;
        int quiet;  // modules of paper around the symbol
    };
    const Case cases[] = {
        {"-b CODE128 -d Faint", "]C0Faint", 195, 230, 230, 10},
        {"-b EANX -d 400638133393", "4006381333931", 200, 232, 232, 12},
        {"-b CODE93 -d MARGIN", "MARGIN", 20, 230, 50, 2},
        {"-b CODE93 -d MARGIN", "MARGIN", 20, 230, 50, 3},
    };
    const LinearParams block = AllOn();
    for (const Case& c : cases) {
        synth::Gray frame(640, 480, c.background);
        synth::Placement pl;
        pl.module = 3;
        pl.angle_deg = 3;
        synth::Draw(frame, synth::Stretch(synth::ZintDump(c.zint), 20), pl, c.ink, c.paper, c.quiet);
        synth::Noise(frame, 2);
        EXPECT_EQ(DecodeFrame(frame, block.data()).text, c.text) << c.zint << " quiet " << c.quiet;
    }
}

int64_t g_now = 0;
int64_t g_step = 0;
int64_t FakeClock()
{
    return g_now += g_step;
}

TEST(LinearModule, FrameBudget)
{
    const synth::Gray frame = DrawLinear(synth::ZintDump("-b CODE128 -d BUDGET"), Render{});
    const LinearParams block = AllOn();
    SetLinearClock(&FakeClock);
    const int64_t before = SetLinearBudget(kLinearFrameBudgetNs);
    g_step = 0;  // time stands still: the whole search runs
    EXPECT_EQ(DecodeFrame(frame, block.data()).text, "]C0BUDGET");
    g_step = kLinearFrameBudgetNs;  // every look at the clock costs the whole budget
    EXPECT_EQ(DecodeFrame(frame, block.data()).rc, kLinearNothingDecoded);
    SetLinearBudget(INT64_MAX);  // a budget past the clock's range never runs out
    g_now = int64_t{1} << 50;
    g_step = 1;
    EXPECT_EQ(DecodeFrame(frame, block.data()).text, "]C0BUDGET");
    SetLinearBudget(before);
    SetLinearClock(nullptr);
}

// Frames that hold no linear symbol never give a text.
TEST(LinearModule, NoTextWithoutASymbol)
{
    const LinearParams block = AllOn();
    auto expectNothing = [&](const synth::Gray& g, const std::string& what) {
        const test::Decoded d = DecodeFrame(g, block.data());
        EXPECT_TRUE(d.rc == kLinearNoEdges || d.rc == kLinearNothingDecoded) << what << ": " << d.rc << " " << d.text;
    };
    expectNothing(synth::Gray(640, 480, 128), "blank");
    expectNothing(synth::TextPage(640, 480), "text page");
    expectNothing(synth::NoiseFrame(640, 480), "noise");
    for (const char* other : {"-b CODE11 -d 123-45", "-b MSI_PLESSEY -d 1234567", "-b C25IND -d 1234567"}) {
        for (double angle : {0.0, 180.0}) {
            Render r;
            r.angle = angle;
            expectNothing(DrawLinear(synth::ZintDump(other), r), other);
        }
    }
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(TALLYO_SHARED_DIR) / "corpus";
    int images = 0;
    for (const char* set : {"qrcode-1", "qrcode-2", "qrcode-3", "datamatrix-1"}) {
        if (!fs::exists(corpus / set)) continue;
        for (const auto& entry : fs::directory_iterator(corpus / set)) {
            if (entry.path().extension() != ".pgm") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string magic;
            int w = 0, h = 0, max = 0;
            in >> magic >> w >> h >> max;
            in.get();
            synth::Gray g(w, h);
            in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
            ASSERT_EQ(magic, "P5");
            expectNothing(g, entry.path().string());
            ++images;
        }
    }
    EXPECT_GT(images, 100);
}

}  // namespace
}  // namespace pyxora::linear
