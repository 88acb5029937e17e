// The DataMatrix module on zint-made frames and on the kept PGM fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dm/dm_module.h"
#include "dm_frames.h"

namespace pyxora {
namespace {

using testing::ReadPgm;
using testing::RenderFrame;
using testing::ZintCase;
using testing::ZintDataMatrix;

// Decodes through the glue, as the pipeline does; the text or "<none>".
std::string GlueDecode(std::vector<uint8_t>& luma, int width, int height)
{
    DecoderSet set;
    set.datamatrix = DataMatrix2D_Decoder();
    char* text = nullptr;
    if (DecodeDM(set, luma.data(), width, height, &text) != 1) return "<failed>";
    if (text == nullptr) return "<none>";
    std::string s(text);
    std::free(text);
    return s;
}

// Calls the module's Decode directly and frees what it returns.
struct DirectDecode {
    int32_t code = 0;
    int32_t count = -1;
    std::string text;
    int32_t symbology = 0;
};

DirectDecode Decode(DecodeImage& image)
{
    const DecoderModule* m = DataMatrix2D_Decoder();
    DirectDecode out;
    DecoderHandle h = m->CreateDecoder(0);
    DecodeResult* results = nullptr;
    out.code = m->Decode(h, nullptr, &image, &results, &out.count);
    if (results != nullptr) {
        out.text.assign(results->text, static_cast<size_t>(results->length));
        out.symbology = results->symbology;
        EXPECT_EQ(results->tag, kDecodeResultTag);
        EXPECT_EQ(m->FreeResults(results, 1), 0);
    }
    EXPECT_EQ(m->DestroyDecoder(h), 0);
    return out;
}

DecodeImage ImageOf(std::vector<uint8_t>& pixels, int width, int height, int stride)
{
    DecodeImage image;
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.pixels = pixels.data();
    return image;
}

TEST(DataMatrixModule, ZintFramesDecodeAsRenderedAndBinarised)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> symbols = {
        {"Pyxora 640x480", {}},
        {"0123456789", {"--square"}},
        {"rectangle", {"--vers=27"}},
        {std::string("bytes\x01\x7f end"), {}},
    };
    for (const auto& [text, extra] : symbols) {
        SCOPED_TRACE(text);
        const auto grid = ZintDataMatrix(text, extra);
        ASSERT_FALSE(grid.empty()) << "zint failed";
        auto frame = RenderFrame(grid);
        EXPECT_EQ(GlueDecode(frame, 640, 480), text);

        auto binarised = RenderFrame(grid);
        for (auto& p : binarised) p = p < 128 ? 0 : 255;
        EXPECT_EQ(GlueDecode(binarised, 640, 480), text);
    }
}

// The zint table through the module (every byte, NULs included) and through the glue, which copies
// the text by its recorded length.
TEST(DataMatrixModule, ZintTableReadsTheSymbolsBytes)
{
    for (const ZintCase& c : testing::ZintTable()) {
        SCOPED_TRACE(c.label);
        const auto grid = ZintDataMatrix(c.data, c.args);
        ASSERT_FALSE(grid.empty()) << "zint failed";
        const int side = static_cast<int>(std::max(grid.size(), grid[0].size()));
        const int scale = std::min(6, 420 / side);
        auto frame = RenderFrame(grid, 640, 480, scale);
        DecodeImage image = ImageOf(frame, 640, 480, 640);
        const DirectDecode d = Decode(image);
        EXPECT_EQ(d.code, kDecodeOk);
        EXPECT_EQ(d.text, c.text);

        DecoderSet set;
        set.datamatrix = DataMatrix2D_Decoder();
        char* text = nullptr;
        ASSERT_EQ(DecodeDM(set, frame.data(), 640, 480, &text), 1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, c.text.size()), c.text);
        EXPECT_EQ(text[c.text.size()], '\0');
        std::free(text);
    }
}

// A symbol cropped to its own edge, as small crops come: zxing-cpp's detector needs a quiet zone,
// which the module's second call lays around the image. That call is made only while the frame's
// time limit lasts: with a clock that runs a second per reading, only the first call is made.
int64_t RacingClock()
{
    static std::atomic<int64_t> now{0};
    return now += 1'000'000'000;
}

TEST(DataMatrixModule, TightCropReadsInsideAMarginWhileTimeIsLeft)
{
    const auto grid = ZintDataMatrix("cropped tight", {"--square"});
    ASSERT_FALSE(grid.empty());
    const int scale = 4;
    const int side = static_cast<int>(grid.size()) * scale;
    auto crop = RenderFrame(grid, side, side, scale);
    DecodeImage image = ImageOf(crop, side, side, side);
    EXPECT_EQ(Decode(image).text, "cropped tight");

    const DataMatrixClock previous = SetDataMatrixClock(&RacingClock);
    EXPECT_EQ(Decode(image).code, kDecodeNotFound);
    EXPECT_TRUE(SetDataMatrixTimeLimit(false));
    EXPECT_EQ(Decode(image).text, "cropped tight");
    EXPECT_FALSE(SetDataMatrixTimeLimit(true));
    SetDataMatrixClock(previous);
}

// The flat-frame look skips zxing-cpp only where it would read nothing: low contrast, blur and small
// modules, each read with the look on exactly as with it off; blank frames and gradients are flat.
TEST(DataMatrixModule, FlatFrameLookLosesNoRead)
{
    const auto grid = ZintDataMatrix("contrast", {"--square"});
    ASSERT_FALSE(grid.empty());
    int read = 0;
    for (int contrast : {6, 10, 14, 18, 24, 32, 60, 120, 200}) {
        for (int scale : {1, 2, 3, 4, 6}) {
            for (int blur : {0, 1, 2}) {
                auto frame = RenderFrame(grid, 320, 240, scale, static_cast<uint8_t>(150 + contrast / 2),
                                         static_cast<uint8_t>(150 - contrast / 2));
                for (int pass = 0; pass < blur; ++pass) {  // a 3 x 3 box blur per pass
                    const auto src = frame;
                    for (int y = 1; y < 239; ++y)
                        for (int x = 1; x < 319; ++x) {
                            int sum = 0;
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx)
                                    sum += src[static_cast<size_t>((y + dy) * 320 + x + dx)];
                            frame[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(sum / 9);
                        }
                }
                DecodeImage image = ImageOf(frame, 320, 240, 320);
                SetDataMatrixFlatCheck(false);
                const DirectDecode unchecked = Decode(image);
                SetDataMatrixFlatCheck(true);
                const DirectDecode checked = Decode(image);
                EXPECT_EQ(checked.text, unchecked.text)
                    << "contrast " << contrast << " scale " << scale << " blur " << blur;
                if (unchecked.code == kDecodeOk) ++read;
            }
        }
    }
    EXPECT_GE(read, 15);  // the sweep reaches readable frames, so the comparison means something

    std::vector<uint8_t> blank(640 * 480, 200);
    EXPECT_TRUE(DataMatrixLooksFlat(blank.data(), 640, 480, 640));
    std::vector<uint8_t> gradient(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) gradient[static_cast<size_t>(y * 640 + x)] = static_cast<uint8_t>(60 + x / 4);
    EXPECT_TRUE(DataMatrixLooksFlat(gradient.data(), 640, 480, 640));
    // One 10 x 10 symbol of 1-pixel modules anywhere is seen.
    auto symbol = RenderFrame(ZintDataMatrix("123456", {"--vers=1"}), 10, 10, 1);
    for (int at : {0, 3, 7, 630}) {
        std::vector<uint8_t> frame(640 * 480, 210);
        for (int y = 0; y < 10; ++y)
            std::copy_n(symbol.begin() + y * 10, 10, frame.begin() + (at % 470 + y) * 640 + at);
        EXPECT_FALSE(DataMatrixLooksFlat(frame.data(), 640, 480, 640)) << at;
    }
}

// zxing-cpp keeps sizes and row offsets in int and checks nothing: the module refuses what would
// overflow before zxing-cpp sees it, without reading a pixel.
TEST(DataMatrixModule, SizesAndStridesBeyondIntOffsetsAreRefused)
{
    std::vector<uint8_t> px(16, 200);
    struct Case {
        int32_t width, height, stride;
    };
    const Case refused[] = {
        {kDataMatrixMaxSide + 1, 8, kDataMatrixMaxSide + 1},
        {8, kDataMatrixMaxSide + 1, 8},
        {100, 4096, 1 << 20},
        {INT32_MAX, 8, INT32_MAX},
    };
    for (const Case& c : refused) {
        DecodeImage image = ImageOf(px, c.width, c.height, c.stride);
        EXPECT_EQ(Decode(image).code, kDecodeBadArgument) << c.width << "x" << c.height << "/" << c.stride;
    }
    std::vector<uint8_t> wide(static_cast<size_t>(kDataMatrixMaxSide) * 8, 200);
    DecodeImage widest = ImageOf(wide, kDataMatrixMaxSide, 8, kDataMatrixMaxSide);
    EXPECT_EQ(Decode(widest).code, kDecodeNotFound);
}

TEST(DataMatrixModule, BlankAndNoiseFramesFindNothing)
{
    std::vector<uint8_t> blank(640 * 480, 200);
    DecodeImage image = ImageOf(blank, 640, 480, 640);
    const DirectDecode d = Decode(image);
    EXPECT_EQ(d.code, kDecodeNotFound);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(GlueDecode(blank, 640, 480), "<failed>");

    std::mt19937 rng(7);
    std::vector<uint8_t> noise(320 * 240);
    for (auto& p : noise) p = static_cast<uint8_t>(rng());
    DecodeImage noisy = ImageOf(noise, 320, 240, 320);
    EXPECT_EQ(Decode(noisy).code, kDecodeNotFound);
}

// Small noise patterns on which zxing-cpp's general detector, run on the image inside a light
// margin, tripped an assertion of its own and aborted the process (the distribution's build keeps
// assertions). Each file is a frame as the DataMatrix fuzz target builds it: width and height from
// the first two bytes, extra stride from the third, the rest repeated as pixels.
TEST(DataMatrixModule, PatternsThatAbortedTheMarginRetryFindNothing)
{
    for (const char* name : {"margin-abort-1.bin", "margin-abort-2.bin"}) {
        std::ifstream in(std::string(TALLYO_TEST_DATA_DIR) + "/dm/" + name, std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(data.size(), 3u) << name;
        const int width = data[0] % 96 + 1, height = data[1] % 96 + 1, stride = width + data[2] % 8;
        std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(height));
        for (size_t i = 0; i < px.size(); ++i) px[i] = data[3 + i % (data.size() - 3)];
        DecodeImage image = ImageOf(px, width, height, stride);
        const DirectDecode d = Decode(image);
        EXPECT_EQ(d.code, kDecodeNotFound) << name;
        EXPECT_EQ(d.count, 0) << name;
    }
}

TEST(DataMatrixModule, ImagesTooSmallForASymbolFindNothing)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {1, 2}, {2, 1}, {7, 100}, {100, 7}, {8, 8}};
    for (const auto& [w, h] : sizes) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
        for (size_t i = 0; i < px.size(); i += 3) px[i] = 0;
        DecodeImage image = ImageOf(px, w, h, w);
        const DirectDecode d = Decode(image);
        EXPECT_EQ(d.code, kDecodeNotFound) << w << "x" << h;
        EXPECT_EQ(d.count, 0) << w << "x" << h;
    }
}

// zxing-cpp finds a symbol in any orientation, mirrored ones too (a frame stored bottom-up).
TEST(DataMatrixModule, RotatedAndMirroredSymbolsRead)
{
    const auto grid = ZintDataMatrix("upright", {"--square"});
    ASSERT_FALSE(grid.empty());
    const int side = 160;
    auto frame = RenderFrame(grid, side, side, 5);
    auto turned = [&](auto map) {
        std::vector<uint8_t> out(frame.size());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const auto [sx, sy] = map(x, y);
                out[static_cast<size_t>(y * side + x)] = frame[static_cast<size_t>(sy * side + sx)];
            }
        return out;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> frames = {
        {"upright", frame},
        {"quarter turn", turned([&](int x, int y) {
             return std::pair{y, side - 1 - x};
         })},
        {"half turn", turned([&](int x, int y) {
             return std::pair{side - 1 - x, side - 1 - y};
         })},
        {"bottom-up", turned([&](int x, int y) {
             return std::pair{x, side - 1 - y};
         })},
    };
    for (auto [name, pixels] : frames) {
        DecodeImage image = ImageOf(pixels, side, side, side);
        const DirectDecode d = Decode(image);
        EXPECT_EQ(d.code, kDecodeOk) << name;
        EXPECT_EQ(d.count, 1) << name;
        EXPECT_EQ(d.text, "upright") << name;
        EXPECT_EQ(d.symbology, kSymbologyDataMatrix) << name;
    }
}

TEST(DataMatrixModule, StrideSkipsRowPadding)
{
    const auto grid = ZintDataMatrix("padded rows", {"--square"});
    ASSERT_FALSE(grid.empty());
    const int w = 150, h = 150, stride = 173;
    const auto tight = RenderFrame(grid, w, h, 5);
    // Dark padding: read as pixels it would break the quiet zone on the right.
    std::vector<uint8_t> padded(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) std::copy_n(tight.begin() + y * w, w, padded.begin() + y * stride);
    DecodeImage image = ImageOf(padded, w, h, stride);
    const DirectDecode d = Decode(image);
    EXPECT_EQ(d.code, kDecodeOk);
    EXPECT_EQ(d.text, "padded rows");

    // A stride below the width is raised to the width.
    auto plain = tight;
    DecodeImage narrow = ImageOf(plain, w, h, 3);
    EXPECT_EQ(Decode(narrow).text, "padded rows");
    EXPECT_EQ(narrow.stride, w);
}

TEST(DataMatrixModule, ArgumentChecks)
{
    const DecoderModule* m = DataMatrix2D_Decoder();
    std::vector<uint8_t> px(16 * 16, 200);
    DecoderHandle h = m->CreateDecoder(0);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* name;
        void (*spoil)(DecodeImage&);
        int32_t code;
    };
    const Case cases[] = {
        {"wrong tag", [](DecodeImage& i) { i.tag = 0x12345678u; }, kDecodeWrongTag},
        {"format 1", [](DecodeImage& i) { i.format = 1; }, kDecodeBadFormat},
        {"zero width", [](DecodeImage& i) { i.width = 0; }, kDecodeBadArgument},
        {"negative height", [](DecodeImage& i) { i.height = -4; }, kDecodeBadArgument},
        {"no pixels", [](DecodeImage& i) { i.pixels = nullptr; }, kDecodeBadArgument},
    };
    for (const auto& c : cases) {
        DecodeImage image = ImageOf(px, 16, 16, 16);
        c.spoil(image);
        DecodeResult* results = nullptr;
        EXPECT_EQ(m->Decode(h, nullptr, &image, &results, nullptr), c.code) << c.name;
        EXPECT_EQ(results, nullptr) << c.name;
    }
    DecodeImage image = ImageOf(px, 16, 16, 16);
    DecodeResult* results = nullptr;
    EXPECT_EQ(m->Decode(h, nullptr, nullptr, &results, nullptr), kDecodeMissing);
    EXPECT_EQ(m->Decode(h, nullptr, &image, nullptr, nullptr), kDecodeMissing);
    EXPECT_EQ(m->Decode(nullptr, nullptr, &image, &results, nullptr), kDecodeBadArgument);
    EXPECT_EQ(m->DestroyDecoder(h), 0);
    EXPECT_EQ(m->DestroyDecoder(nullptr), kDecodeBadArgument);

    EXPECT_EQ(m->GetDefaultParams(nullptr), kDecodeUnsupported);
    EXPECT_EQ(m->SetDefaultParams(nullptr), kDecodeUnsupported);
    EXPECT_EQ(m->DecodeMatrix, nullptr);
    EXPECT_STREQ(m->GetSymbologyName(kSymbologyDataMatrix), "Data Matrix");
    EXPECT_EQ(m->GetSymbologyName(34), nullptr);
}

TEST(DataMatrixModule, KeptFixturesDecode)
{
    const std::pair<const char*, std::string> fixtures[] = {
        {"hello.pgm", "Hello DataMatrix"}, {"digits.pgm", "0123456789012345"}, {"rect.pgm", "RECT-42"},
        {"escapes.pgm", "tab\there\\"},    {"blank.pgm", "<failed>"},
    };
    for (const auto& [name, text] : fixtures) {
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        ASSERT_TRUE(ReadPgm(std::string(TALLYO_TEST_DATA_DIR) + "/dm/" + name, w, h, px)) << name;
        EXPECT_EQ(GlueDecode(px, w, h), text) << name;
    }
}

}  // namespace
}  // namespace pyxora
