// Shared pieces of our own decoder modules: unsupported entries, result records, argument checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "decode/module.h"

namespace pyxora {
namespace {

// The same entry is put into slots that are called with anything from no argument to five, and it
// answers -1 in each without looking at what it was given.
TEST(DecoderModuleTable, UnsupportedEntryFitsEverySlotAndReturnsMinusOne)
{
    DecoderModule m{};
    m.GetDefaultParams = &DecoderEntryUnsupported;
    m.SetDefaultParams = &DecoderEntryUnsupported;
    m.DestroyDecoder = &DecoderEntryUnsupported;
    m.DecodeMatrix = &DecoderEntryUnsupported;
    m.Decode = &DecoderEntryUnsupported;
    m.FreeResults = &DecoderEntryUnsupported;
    m.SawSeveralFinders = &DecoderEntryUnsupported;
    // Carries a real parameter tag, so that the -1 cannot be put down to a bad block. The tag is
    // compared again at the end to show that nothing was written to it.
    int32_t block[1] = {kHanXinParamsTag};
    DecodeImage image;
    DecodeResult* results = nullptr;
    EXPECT_EQ(m.GetDefaultParams(block), -1);
    EXPECT_EQ(m.SetDefaultParams(block), -1);
    EXPECT_EQ(m.DestroyDecoder(nullptr), -1);
    EXPECT_EQ(m.DecodeMatrix(nullptr, nullptr, &results), -1);
    EXPECT_EQ(m.Decode(nullptr, block, &image, &results, nullptr), -1);
    EXPECT_EQ(m.FreeResults(nullptr, 1), -1);
    EXPECT_EQ(m.SawSeveralFinders(), -1);
    // The out pointer is left alone, so a caller that started it at null has nothing to free.
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(block[0], kHanXinParamsTag);
}

TEST(DecodeResults, RecordsCarryTheirTextByLengthAndAreFreedWhole)
{
    DecodeResult* r = AllocDecodeResults(2);
    ASSERT_NE(r, nullptr);
    // Fresh records already carry the tag that FreeDecodeResults checks, and a null text until one
    // is set.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r[i].tag, kDecodeResultTag);
        EXPECT_EQ(r[i].version, 1);
        EXPECT_EQ(r[i].text, nullptr);
    }
    // The length counts the NUL in the middle, so the text is five bytes long. The comparison
    // below reads six, because a terminator is added after the counted bytes.
    ASSERT_EQ(SetDecodeResultText(&r[0], "ab\0cd", 5, kSymbologyQr), kDecodeOk);
    EXPECT_EQ(r[0].length, 5);
    EXPECT_EQ(std::string(r[0].text, 6), std::string("ab\0cd\0", 6));
    EXPECT_EQ(r[0].symbology, kSymbologyQr);
    // An empty text still gets a string of its own, so readers see "" and not null.
    ASSERT_EQ(SetDecodeResultText(&r[1], "", 0, kSymbologyHanXin), kDecodeOk);
    EXPECT_STREQ(r[1].text, "");
    r[1].extra = std::malloc(32);  // freed with the record (the leak checker watches)
    EXPECT_EQ(SetDecodeResultText(nullptr, "x", 1, 0), kDecodeMissing);
    // A null text is refused when a length is given with it.
    EXPECT_EQ(SetDecodeResultText(&r[1], nullptr, 3, 0), kDecodeMissing);
    EXPECT_EQ(FreeDecodeResults(r, 2), kDecodeOk);
}

TEST(DecodeResults, FreeRejectsWhatItCannotTrust)
{
    EXPECT_EQ(FreeDecodeResults(nullptr, 1), kDecodeOk);
    DecodeResult* r = AllocDecodeResults(1);
    ASSERT_NE(r, nullptr);
    // The refusal must leave the record allocated, as the lines below go on using it.
    EXPECT_EQ(FreeDecodeResults(r, -1), kDecodeBadArgument);
    r->tag = 0x3616AA3Du;
    EXPECT_EQ(FreeDecodeResults(r, 1), kDecodeWrongTag);
    r->tag = kDecodeResultTag;  // the walk stopped before freeing anything; free it properly now
    EXPECT_EQ(FreeDecodeResults(r, 1), kDecodeOk);
}

TEST(DecodeArguments, ImageChecksInOrder)
{
    uint8_t px[12] = {};
    struct Case {
        const char* name;
        // Damages an image that is otherwise valid. The lambdas capture nothing, which lets them
        // convert to a plain function pointer.
        void (*spoil)(DecodeImage&);
        int32_t code;
    };
    // The cases with two faults show which check comes first: the tag wins over the format, and
    // the format over the size.
    const Case cases[] = {
        {"valid", [](DecodeImage&) {}, kDecodeOk},
        {"wrong tag before format",
         [](DecodeImage& i) {
             i.tag = 0;
             i.format = 1;
         },
         kDecodeWrongTag},
        {"format 1 before size",
         [](DecodeImage& i) {
             i.format = 1;
             i.width = 0;
         },
         kDecodeBadFormat},
        {"zero width", [](DecodeImage& i) { i.width = 0; }, kDecodeBadArgument},
        {"zero height", [](DecodeImage& i) { i.height = 0; }, kDecodeBadArgument},
        {"negative width", [](DecodeImage& i) { i.width = -3; }, kDecodeBadArgument},
        {"no pixels", [](DecodeImage& i) { i.pixels = nullptr; }, kDecodeBadArgument},
    };
    // Each case gets a new image, so no damage carries over. Tag and format are not set here,
    // because the defaults of DecodeImage already pass.
    for (const auto& c : cases) {
        DecodeImage image;
        image.width = 4;
        image.stride = 4;
        image.height = 3;
        image.pixels = px;
        c.spoil(image);
        EXPECT_EQ(CheckDecodeImage(&image), c.code) << c.name;
    }
    EXPECT_EQ(CheckDecodeImage(nullptr), kDecodeMissing);

    DecodeImage narrow;
    narrow.width = 4;
    narrow.stride = 1;
    narrow.height = 3;
    narrow.pixels = px;
    EXPECT_EQ(CheckDecodeImage(&narrow), kDecodeOk);
    // The check changes its argument: a stride below the width is raised to the width, here from 1
    // to 4, so the three rows take up exactly the 12 bytes of px.
    EXPECT_EQ(narrow.stride, 4);
}

TEST(DecodeArguments, ParameterBlockTag)
{
    // One int32_t is enough of a block, because only the tag at its start is compared.
    const int32_t qr[1] = {kQrParamsTag};
    EXPECT_EQ(CheckParamsTag(qr, kQrParamsTag), kDecodeOk);
    EXPECT_EQ(CheckParamsTag(qr, kLinearParamsTag), kDecodeWrongTag);
    EXPECT_EQ(CheckParamsTag(nullptr, kQrParamsTag), kDecodeMissing);
}

}  // namespace
}  // namespace pyxora
