// The DataMatrix module on zint-made frames and on the kept PGM fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dm/dm_module.h"
#include "dm_frames.h"

namespace pyxora {
namespace {

using testing::ReadPgm;
using testing::RenderFrame;
using testing::ZintDataMatrix;

// Decodes through the glue, as the pipeline does; the text or "<none>".
std::string GlueDecode(std::vector<uint8_t>& luma, int width, int height) {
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

DirectDecode Decode(DecodeImage& image) {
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

DecodeImage ImageOf(std::vector<uint8_t>& pixels, int width, int height, int stride) {
  DecodeImage image;
  image.width = width;
  image.height = height;
  image.stride = stride;
  image.pixels = pixels.data();
  return image;
}

TEST(DataMatrixModule, ZintFramesDecodeAsRenderedAndBinarised) {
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

TEST(DataMatrixModule, BlankAndNoiseFramesFindNothing) {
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

TEST(DataMatrixModule, ImagesTooSmallForASymbolFindNothing) {
  // libdmtx itself aborts on the smallest of these.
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

TEST(DataMatrixModule, RowOrderIsKeptSoAFlippedSymbolDoesNotRead) {
  const auto grid = ZintDataMatrix("upright", {"--square"});
  ASSERT_FALSE(grid.empty());
  auto frame = RenderFrame(grid, 200, 160, 5);
  DecodeImage upright = ImageOf(frame, 200, 160, 200);
  const DirectDecode d = Decode(upright);
  EXPECT_EQ(d.code, kDecodeOk);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.text, "upright");
  EXPECT_EQ(d.symbology, kSymbologyDataMatrix);

  // The same frame stored bottom-up is a mirror image, which is not a valid symbol.
  std::vector<uint8_t> flipped(frame.size());
  for (int y = 0; y < 160; ++y) {
    std::copy_n(frame.begin() + (159 - y) * 200, 200, flipped.begin() + y * 200);
  }
  DecodeImage mirrored = ImageOf(flipped, 200, 160, 200);
  EXPECT_EQ(Decode(mirrored).code, kDecodeNotFound);
}

TEST(DataMatrixModule, StrideSkipsRowPadding) {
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

TEST(DataMatrixModule, ArgumentChecks) {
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

TEST(DataMatrixModule, KeptFixturesDecode) {
  const std::pair<const char*, std::string> fixtures[] = {
      {"hello.pgm", "Hello DataMatrix"},
      {"digits.pgm", "0123456789012345"},
      {"rect.pgm", "RECT-42"},
      {"escapes.pgm", "tab\there\\"},
      {"blank.pgm", "<failed>"},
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
