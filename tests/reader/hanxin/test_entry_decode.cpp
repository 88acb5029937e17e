// The image entry and the module table: argument checks, rendered symbols at many sizes, angles
// and distortions, covered corners, the result records and the frame budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hanxin/hx_entry.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_module.h"
#include "hanxin/hx_status.h"
#include "test_entry_frames.h"

namespace pyxora {
namespace {

using hxframes::Shot;

// Standing still at zero means no time passes between two readings, so a slow machine or a
// sanitizer run cannot use up the frame budget and turn a decodable frame into "#-2".
int64_t StandingClock()
{
    return 0;
}

// The clock is a global setting: SetHanXinClock hands back the one it replaces, and TearDown
// reinstalls that, so a test may switch to another clock without affecting the tests after it.
class HanXinEntry : public testing::Test {
protected:
    void SetUp() override { previous_ = SetHanXinClock(&StandingClock); }
    void TearDown() override { SetHanXinClock(previous_); }

    // Decodes the frame; the text, or the code as "#code".
    static std::string Decode(synth::Gray g)
    {
        // Fields not set here, tag and format among them, keep the defaults of DecodeImage. The
        // frame came in by value, so the pixels handed over are a copy and a caller can decode the
        // same frame twice.
        DecodeImage image;
        image.width = g.width;
        image.height = g.height;
        image.stride = g.width;
        image.pixels = g.pixels.data();
        DecodeResult* results = nullptr;
        int32_t count = 0;
        const int32_t code = HanXinDecode(nullptr, nullptr, &image, &results, &count);
        // A failure turns into text such as "#-2", which lets one string comparison cover both
        // outcomes. A failed call must also leave no record behind, or nobody would free it.
        if (code != 0) {
            EXPECT_EQ(results, nullptr);
            std::string failed = "#";
            return failed += std::to_string(code);
        }
        EXPECT_EQ(count, 1);
        EXPECT_EQ(image.symbology, kSymbologyHanXin);
        EXPECT_NE(results, nullptr);
        // EXPECT_NE only records the failure and goes on, and an ASSERT cannot be used in a
        // function that returns a value; this return keeps the lines below from reading through
        // null.
        if (results == nullptr) return "#null";
        EXPECT_EQ(results->tag, kDecodeResultTag);
        EXPECT_EQ(results->version, kDecodeResultVersion);
        EXPECT_EQ(results->symbology, kSymbologyHanXin);
        EXPECT_EQ(results->text[results->length], '\0');
        // Built from the stored length, not from the terminator, so a zero byte inside the text
        // would show up in the comparison. The copy must be made before the record is freed.
        std::string text(results->text, size_t(results->length));
        EXPECT_EQ(HanXinFreeResults(results, 1), 0);
        return text;
    }

    HanXinClock previous_ = nullptr;
};

TEST_F(HanXinEntry, ArgumentChecks)
{
    std::vector<uint8_t> pixels(size_t(64) * 480, 255);
    struct Case {
        const char* what;
        void (*change)(DecodeImage&);
        int32_t code;
    };
    // Each row spoils one field of a good 64 x 480 image. The two large rows meet different
    // limits: 50,000 x 50,000 is 2.5e9, past 2^31, while 30,000 x 20,000 is only 6e8 and passes
    // 2^31 once multiplied by 4.
    const Case cases[] = {
        {"tag", [](DecodeImage& i) { i.tag = 1; }, kDecodeWrongTag},
        {"format", [](DecodeImage& i) { i.format = 1; }, kDecodeBadFormat},
        {"width 0", [](DecodeImage& i) { i.width = 0; }, kDecodeBadArgument},
        {"height 0", [](DecodeImage& i) { i.height = 0; }, kDecodeBadArgument},
        {"15 wide", [](DecodeImage& i) { i.width = 15; }, kDecodeBadArgument},
        // Refused on the sizes alone, before a pixel is read or a work image allocated.
        {"height times stride past 2^31", [](DecodeImage& i) { i.width = i.height = 50'000; }, kDecodeBadArgument},
        {"4 w h past 2^31", [](DecodeImage& i) { i.width = 30'000, i.height = 20'000; }, kDecodeBadArgument},
        {"nothing there", [](DecodeImage&) {}, kDecodeNotFound},
    };
    for (const Case& c : cases) {
        DecodeImage image;
        image.width = 64;
        image.height = 480;
        image.stride = 10;  // below the width: raised and written back once the sizes are checked
        image.pixels = pixels.data();
        c.change(image);
        // A non-null pointer and a count of 7 are planted so that an untouched output can be told
        // from one the call has set; the pointer is just the address of the image and is not to be
        // followed.
        DecodeResult* results = reinterpret_cast<DecodeResult*>(&image);
        int32_t count = 7;
        EXPECT_EQ(HanXinDecode(nullptr, nullptr, &image, &results, &count), c.code) << c.what;
        EXPECT_EQ(count, 7) << c.what;
        EXPECT_EQ(image.symbology, 0) << c.what;
        // These two rows get as far as the stride: 10 is raised to 64 or to 15, and the results
        // pointer is cleared. The 15 wide image is refused only after that, so its stride has
        // changed even though the call fails.
        if (c.code == kDecodeNotFound || std::string(c.what) == "15 wide") {
            EXPECT_EQ(image.stride, image.width) << c.what;
            EXPECT_EQ(results, nullptr) << c.what;
        }
    }
    DecodeImage image;
    DecodeResult* results = nullptr;
    EXPECT_EQ(HanXinDecode(nullptr, nullptr, nullptr, &results, nullptr), kDecodeMissing);
    EXPECT_EQ(HanXinDecode(nullptr, nullptr, &image, nullptr, nullptr), kDecodeMissing);
}

TEST_F(HanXinEntry, FramesWithoutASymbolFindNothing)
{
    EXPECT_EQ(Decode(synth::Gray(640, 480, 200)), "#-2");
    EXPECT_EQ(Decode(synth::TextPage(640, 480)), "#-2");
    EXPECT_EQ(Decode(synth::NoiseFrame(640, 480)), "#-2");
}

TEST_F(HanXinEntry, DecodesAtEveryModuleSizeThatFits)
{
    const std::string text = "Module size 0123456789";
    for (int version : {1, 3, 8, 20}) {
        const synth::Modules m = hxframes::Symbol(version, text);
        for (int module = 2; module <= 8; ++module) {
            // The quiet zone adds 4 modules on each side. Version 20 has 61 modules, so 69 x 6 =
            // 414 pixels fit the 480 rows, while 69 x 7 = 483 do not and sizes 7 and 8 are
            // skipped.
            if ((m.cols + 8) * module > 470) continue;
            EXPECT_EQ(Decode(hxframes::Render(m, Shot{double(module), 0})), text)
                << "version " << version << " module " << module;
        }
    }
}

TEST_F(HanXinEntry, DecodesAtEveryAngle)
{
    const std::string text = "Rotation 0-345";
    for (int version : {2, 6}) {
        const synth::Modules m = hxframes::Symbol(version, text);
        // At 4.5 pixels a module the larger symbol, version 6 with 33 modules, is about 185 pixels
        // wide with its quiet zone, so its corners stay inside the frame at all 24 angles.
        for (int angle = 0; angle < 360; angle += 15) {
            EXPECT_EQ(Decode(hxframes::Render(m, Shot{4.5, double(angle)})), text)
                << "version " << version << " angle " << angle;
        }
    }
}

TEST_F(HanXinEntry, DecodesUnderPerspectiveBlurAndNoise)
{
    struct Case {
        int version;
        Shot shot;
    };
    // Shot values are module size, angle, tilt, blur and noise. A tilt of 0.3 shortens the right
    // side to 70 % of the left. Modules shrink as versions grow: version 84 has 189, and 197 x 2 =
    // 394 pixels still fit.
    const Case cases[] = {
        {1, {5, 10, 0.3, 0, 0}},    {4, {5, 200, 0.3, 0.8, 8}}, {10, {5, 30, 0.25, 0.7, 6}}, {25, {4, 5, 0.2, 0.6, 6}},
        {45, {3, 0, 0.15, 0.5, 4}}, {70, {2, 0, 0, 0.3, 3}},    {84, {2, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        const std::string text = "Version " + std::to_string(c.version);
        const synth::Modules m = hxframes::Symbol(c.version, text);
        EXPECT_EQ(Decode(hxframes::Render(m, c.shot)), text) << c.version;
    }
}

// Large symbols, blurred, some in grey on grey: the block binarisation paints many blocks of fine
// modules one colour, and only the second reading from the grey frame decodes. At 2 px a module
// that reading must take each level at the centre itself, between pixels; under a blur of half a
// module it must tell lone modules from their neighbours.
TEST_F(HanXinEntry, BlurredLowContrastSymbolsDecodeFromTheGreyFrame)
{
    struct Case {
        int version;
        double module;
        uint8_t ink, paper;
        double blur, noise;
    };
    const Case cases[] = {
        {60, 3, 80, 180, 0.7, 2}, {60, 3, 140, 235, 0.8, 0},  {61, 3, 120, 200, 0.8, 2},
        {65, 2, 20, 235, 0.9, 2}, {35, 2.5, 20, 235, 1.2, 3}, {20, 2.5, 20, 235, 1.2, 3},
    };
    for (const Case& c : cases) {
        const std::string text = "Blurred V" + std::to_string(c.version);
        synth::Gray g(640, 480, 235);
        synth::Placement pl;
        pl.module = c.module;
        synth::Draw(g, hxframes::Symbol(c.version, text), pl, c.ink, c.paper);
        // Blur comes before noise, as in hxframes::Render; the other way round the blur would
        // smooth the noise away and the frame would be easier to read.
        synth::Blur(g, c.blur);
        synth::Noise(g, c.noise);
        EXPECT_EQ(Decode(g), text) << c.version << " ink " << int(c.ink) << " paper " << int(c.paper);
    }
}

TEST_F(HanXinEntry, DecodesWithOneOrTwoCornersCovered)
{
    const std::string text = "Cover";
    const synth::Modules m = hxframes::Symbol(4, text, 4);
    // Corners count clockwise from the upper left, so the pairs further down, {1, 2} and {2, 3},
    // take away the right side and the bottom side. In both cases the two patterns left are
    // neighbours, not diagonal.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Decode(hxframes::Render(hxframes::Covered(m, {k}), Shot{5, 20})), text) << "corner " << k;
    }
    EXPECT_EQ(Decode(hxframes::Render(hxframes::Covered(m, {1, 2}), Shot{5, 0})), text);
    EXPECT_EQ(Decode(hxframes::Render(hxframes::Covered(m, {2, 3}), Shot{5, 0})), text);
}

TEST_F(HanXinEntry, ChineseTextComesBackAsGb2312)
{
    const synth::Modules m = hxframes::Symbol(3, "汉信码");
    // The symbol is made from UTF-8 source text, but the decoder returns two GB 2312 bytes for
    // each character, here BA BA, D0 C5 and C2 EB.
    EXPECT_EQ(Decode(hxframes::Render(m, Shot{5, 10})), "\xBA\xBA\xD0\xC5\xC2\xEB");
}

TEST_F(HanXinEntry, OnlyOneSymbolPerFrame)
{
    // Each symbol is 33 modules of 4 pixels, 132 wide with its quiet zone, so around 160 and 480
    // they stay well apart. Decode expects a count of 1; which of the two is found is left open.
    synth::Gray g(640, 480, 235);
    synth::Placement left, right;
    left.module = right.module = 4;
    left.cx = 160;
    right.cx = 480;
    synth::Draw(g, hxframes::Symbol(2, "Left"), left);
    synth::Draw(g, hxframes::Symbol(2, "Right"), right);
    const std::string text = Decode(g);
    EXPECT_TRUE(text == "Left" || text == "Right") << text;
}

int64_t g_fast_clock = 0;
int64_t FastClock()
{
    // Every reading moves the time on by 20,000,000, so the budget is spent after a few readings,
    // however quickly the search really runs.
    return g_fast_clock += 20'000'000;
}

TEST_F(HanXinEntry, ASpentBudgetEndsTheSearch)
{
    const synth::Modules m = hxframes::Symbol(5, "Budget");
    const synth::Gray g = hxframes::Render(m, Shot{4, 0});
    // Decoding first under the standing clock proves the frame readable, so the failure that
    // follows can come only from the clock. TearDown takes the fast clock out again.
    EXPECT_EQ(Decode(g), "Budget");
    SetHanXinClock(&FastClock);
    EXPECT_EQ(Decode(g), "#-2");
}

TEST(HanXinModule, Table)
{
    const DecoderModule* t = HanXin2D_Decoder();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->magic, 0x0AACCAEFu);
    EXPECT_EQ(t->module_number, 1);
    EXPECT_EQ(t->interface_major, 2);
    EXPECT_EQ(t->interface_minor, 2);
    EXPECT_EQ(t->symbology, 37);
    EXPECT_STREQ(t->GetSymbologyName(37), "Chinese Information Code");
    EXPECT_EQ(t->GetSymbologyName(34), nullptr);
    int32_t params[1] = {kHanXinParamsTag};
    EXPECT_EQ(t->GetDefaultParams(params), kDecodeUnsupported);
    EXPECT_EQ(t->SetDefaultParams(params), kDecodeUnsupported);
    // The handle is the constant 1 whatever the argument. It is no address and must not be
    // followed; it only has to differ from null.
    EXPECT_EQ(t->CreateDecoder(0), reinterpret_cast<DecoderHandle>(1));
    EXPECT_EQ(t->CreateDecoder(-77), reinterpret_cast<DecoderHandle>(1));
    EXPECT_EQ(t->DestroyDecoder(nullptr), 0);
    EXPECT_EQ(t->DecodeMatrix, &HanXinDecodeMatrix);
    EXPECT_EQ(t->Decode, &HanXinDecode);
    // This slot of the table is empty, so a caller has to test it for null before calling through
    // it.
    EXPECT_EQ(t->SawSeveralFinders, nullptr);
}

TEST(HanXinModule, FreeResultsChecksEveryRecordBeforeFreeing)
{
    EXPECT_EQ(HanXinFreeResults(nullptr, 3), 0);
    // Only the second record is spoiled, once by its version and once by its tag. A function that
    // freed while it checked would already have released the first record when it met the bad one.
    for (auto [tag, version, code] :
         {std::tuple{kDecodeResultTag, 2, kDecodeBadArgument}, std::tuple{0x1234u, 1, kDecodeWrongTag}}) {
        DecodeResult* r = AllocDecodeResults(2);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(SetDecodeResultText(&r[0], "abc", 3, 37), 0);
        ASSERT_EQ(SetDecodeResultText(&r[1], "def", 3, 37), 0);
        r[1].tag = tag;
        r[1].version = version;
        EXPECT_EQ(HanXinFreeResults(r, 2), code);
        EXPECT_STREQ(r[0].text, "abc");  // nothing was freed
        // The record has to be made valid again, since the refused call left both records
        // allocated and they would leak otherwise.
        r[1].tag = kDecodeResultTag;
        r[1].version = kDecodeResultVersion;
        EXPECT_EQ(HanXinFreeResults(r, 2), 0);
    }
}

// A detector status leaves the decode entry as the module table's code: memory and arguments as
// such, every failed search as "no symbol"; and each status has a name of its own for logs.
TEST(HanXinStatus, ModuleCodesAndNames)
{
    const struct {
        int status;
        int32_t code;
        const char* name;
    } rows[] = {
        {kHxOk, kDecodeOk, "ok"},
        {kHxNothingFound, kDecodeNotFound, "nothing found"},
        {kHxOutOfMemory, kDecodeNoMemory, "out of memory"},
        {kHxBadArguments, kDecodeBadArgument, "bad arguments"},
        {kHanXinUncorrectable, kDecodeNotFound, "uncorrectable"},
        {kHanXinBadSegment, kDecodeNotFound, "bad segment"},
        {-7, kDecodeNotFound, "other"},  // not a status: still only "no symbol"
    };
    // Four of the rows share kDecodeNotFound, so the status is printed with a failure to tell them
    // apart.
    for (const auto& r : rows) {
        EXPECT_EQ(HanXinModuleCode(r.status), r.code) << r.status;
        EXPECT_STREQ(HxStatusName(r.status), r.name) << r.status;
    }
}

}  // namespace
}  // namespace pyxora
