// The QR module's table entries, argument checks and the structured-append store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qr/qr_candidates.h"
#include "qr/qr_finders.h"
#include "qr/qr_format.h"
#include "qr/qr_grid.h"
#include "qr/qr_sample.h"
#include "qr/qr_search.h"
#include "qr/qr_module.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

// Gives every test its own decoder handle, so parts of a sequence stored by one test cannot reach
// another. The base fixture is set up first and torn down last, around the life of the handle.
class QrEntry : public qrtest::BudgetOffTest {
protected:
    void SetUp() override
    {
        BudgetOffTest::SetUp();
        module_ = QRCode2D_Decoder();
        handle_ = module_->CreateDecoder(0);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(module_->DestroyDecoder(handle_), 0);
        BudgetOffTest::TearDown();
    }
    // Decodes a frame with the block; the text of a result, if any, goes to *text.
    int Decode(const synth::Gray& frame, int32_t* params, std::string* text = nullptr, int32_t* count = nullptr)
    {
        // The pixels are copied into the fixture, so the buffer the image points to outlives the
        // call. The image's tag and format keep their defaults, which have to pass the module's
        // checks.
        pixels_ = frame.pixels;
        DecodeImage image;
        image.width = frame.width;
        image.height = frame.height;
        image.stride = frame.width;
        image.pixels = pixels_.data();
        DecodeResult* results = nullptr;
        const int rc = module_->Decode(handle_, params, &image, &results, count);
        // Clearing first keeps the text of an earlier call from passing for this one's when no
        // result comes back.
        if (text) text->clear();
        // The text is taken by its length and not up to a zero byte. It must be copied here,
        // because the record is freed before this function returns.
        if (results != nullptr && text != nullptr) text->assign(results->text, static_cast<size_t>(results->length));
        if (results != nullptr) {
            EXPECT_EQ(module_->FreeResults(results, 1), 0);
        }
        // The status is handed back unchecked, since several tests expect values other than 0 even
        // when text was returned.
        return rc;
    }
    const DecoderModule* module_ = nullptr;
    DecoderHandle handle_ = nullptr;
    std::vector<uint8_t> pixels_;
};

// Draws every symbol as version 2, which is 25 modules a side: at 3 pixels a module it covers 75
// of the frame's 320 pixels. The list is taken by value because the version option is inserted in
// front.
synth::Gray Frame(std::vector<std::string> args)
{
    args.insert(args.begin(), "--vers=2");
    synth::Placement pl;
    pl.module = 3;
    return qrtest::QrFrame(qrtest::QrModules(args), 320, 320, pl);
}

// Builds a parameter block that is zero except for its tag and the request to merge parts. The
// caller must pass the same block to each call of a sequence, as the decoder reports its progress
// in it.
QrParams MergeBlock()
{
    QrParams p{};
    p[qr_word::kTag] = kQrParamsTag;
    p[qr_word::kMergeParts] = 1;
    return p;
}

TEST_F(QrEntry, TableAndNames)
{
    EXPECT_EQ(module_->magic, kDecoderModuleMagic);
    EXPECT_EQ(module_->module_number, 4);
    EXPECT_EQ(module_->symbology, 34);
    EXPECT_STREQ(module_->GetSymbologyName(34), "QR CODE");
    EXPECT_EQ(module_->GetSymbologyName(37), nullptr);
    EXPECT_EQ(module_->DecodeMatrix, nullptr);
    EXPECT_EQ(module_->SetDefaultParams(nullptr), kDecodeUnsupported);
    QrParams p{};
    EXPECT_EQ(module_->GetDefaultParams(nullptr), kDecodeMissing);
    // A zeroed block has no tag and is refused; the caller has to write the tag before asking for
    // defaults.
    EXPECT_EQ(module_->GetDefaultParams(p.data()), kDecodeWrongTag);
    // Filling with 7 first makes the loop below prove that every word after the tag is really
    // written as 0.
    p.fill(7);
    p[0] = kQrParamsTag;
    EXPECT_EQ(module_->GetDefaultParams(p.data()), 0);
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(module_->DestroyDecoder(nullptr), kDecodeBadArgument);
    // This object is only four bytes long, so the handle has to be refused on its first word,
    // before anything further is read.
    uint32_t wrong = 1;
    EXPECT_EQ(module_->DestroyDecoder(&wrong), kDecodeBadArgument);
}

// Arguments are checked in order; the first failing check decides.
TEST_F(QrEntry, ArgumentChecksInOrder)
{
    std::vector<uint8_t> pixels(640 * 4, 255);
    QrParams good{};
    good[0] = kQrParamsTag;
    // The bad block goes into the first rows too, where the context is already wrong. Rows carry
    // later faults besides the one they are named for, so a check moved out of order would show up
    // as another status.
    QrParams bad = good;
    bad[0] = 1;
    // Only the first word differs from zero, and it is not the context's tag.
    uint32_t wrongContext[20] = {1};
    // A row with image or results false passes a null pointer there. The row of 32768 by 16384
    // describes 2^29 pixels over a buffer of 2560 bytes, so it must be refused before a pixel is
    // read.
    struct Case {
        const char* name;
        void* context;
        int32_t* params;
        bool image;
        uint32_t tag;
        int32_t format, width, height;
        bool results;
        int32_t want;
    } cases[] = {
        {"null context", nullptr, bad.data(), false, 0, 0, 0, 0, false, kDecodeMissing},
        {"wrong context tag", wrongContext, bad.data(), false, 0, 0, 0, 0, false, kDecodeWrongTag},
        {"wrong params tag", handle_, bad.data(), false, 0, 0, 0, 0, false, kDecodeWrongTag},
        {"null image", handle_, good.data(), false, 0, 0, 0, 0, true, kDecodeMissing},
        {"null results", handle_, good.data(), true, kDecodeImageTag, 2, 640, 4, false, kDecodeMissing},
        {"wrong image tag", handle_, good.data(), true, 5, 1, 0, 0, true, kDecodeWrongTag},
        {"format 1", handle_, good.data(), true, kDecodeImageTag, 1, 0, 0, true, kDecodeBadFormat},
        {"height 0", handle_, good.data(), true, kDecodeImageTag, 2, 640, 0, true, kDecodeBadArgument},
        {"width 0", handle_, good.data(), true, kDecodeImageTag, 2, 0, 4, true, kDecodeBadArgument},
        {"height negative", handle_, good.data(), true, kDecodeImageTag, 2, 640, -4, true, kDecodeBadArgument},
        {"width negative", handle_, good.data(), true, kDecodeImageTag, 2, -640, 4, true, kDecodeBadArgument},
        {"too many pixels", handle_, good.data(), true, kDecodeImageTag, 2, 1 << 15, 1 << 14, true, kDecodeBadArgument},
        {"blank image", handle_, good.data(), true, kDecodeImageTag, 2, 640, 4, true, kDecodeNotFound},
    };
    for (const Case& c : cases) {
        DecodeImage image;
        image.tag = c.tag;
        image.format = c.format;
        image.width = c.width;
        image.height = c.height;
        image.stride = 0;
        image.pixels = pixels.data();
        // Starts as a pointer that is not null but is no result, so the reset to null after a
        // search that finds nothing can be seen.
        DecodeResult* results = reinterpret_cast<DecodeResult*>(&pixels[0]);
        // 99 is a marker: none of these calls returns a result, so none may write the count.
        int32_t count = 99;
        const int rc =
            module_->Decode(c.context, c.params, c.image ? &image : nullptr, c.results ? &results : nullptr, &count);
        EXPECT_EQ(rc, c.want) << c.name;
        EXPECT_EQ(count, 99) << c.name;
        if (c.want == kDecodeNotFound) {
            EXPECT_EQ(results, nullptr);
            EXPECT_EQ(image.stride, 640) << "a stride of 0 is written back as the width";
        }
    }
}

TEST_F(QrEntry, FreeResultsChecksEachRecord)
{
    // A null list is accepted whatever the count says.
    EXPECT_EQ(module_->FreeResults(nullptr, 3), 0);
    DecodeResult* two = AllocDecodeResults(2);
    ASSERT_NE(two, nullptr);
    two[1].tag = 1;
    // Only the second record is spoiled, so the check has to go past the first. A refused call
    // must free nothing, because the same records are repaired, used again and finally released
    // below.
    EXPECT_EQ(module_->FreeResults(two, 2), kDecodeWrongTag);
    two[1].tag = kDecodeResultTag;
    two[1].version = 2;
    EXPECT_EQ(module_->FreeResults(two, 2), kDecodeBadArgument);
    two[1].version = kDecodeResultVersion;
    EXPECT_EQ(module_->FreeResults(two, 2), 0);
}

TEST_F(QrEntry, PlainSymbolReturnsItsTextAndMarksTheImage)
{
    const synth::Gray f = Frame({"-d", "plain text"});
    pixels_ = f.pixels;
    DecodeImage image;
    image.width = f.width;
    image.height = f.height;
    image.stride = f.width;
    image.pixels = pixels_.data();
    DecodeResult* results = nullptr;
    int32_t count = 0;
    // A null parameter block is allowed and gives plain decoding.
    ASSERT_EQ(module_->Decode(handle_, nullptr, &image, &results, &count), 0);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(count, 1);
    // The symbology is written into the caller's image as well as into the result.
    EXPECT_EQ(image.symbology, 34);
    EXPECT_EQ(results->symbology, 34);
    EXPECT_EQ(std::string(results->text, static_cast<size_t>(results->length)), "plain text");
    EXPECT_EQ(module_->FreeResults(results, count), 0);
}

TEST_F(QrEntry, StructuredAppendSequence)
{
    const synth::Gray p1 = Frame({"--structapp=1,3,7", "-d", "first-"});
    const synth::Gray p2 = Frame({"--structapp=2,3,7", "-d", "second-"});
    const synth::Gray p3 = Frame({"--structapp=3,3,7", "-d", "third"});
    // Shares index and parity with the first part and differs only in its total of 2.
    const synth::Gray other = Frame({"--structapp=1,2,7", "-d", "alien"});
    const synth::Gray plain = Frame({"-d", "plain"});
    QrParams p = MergeBlock();
    std::string text;
    int32_t count = 0;
    // The parts arrive as 2, 1, 3 to show that they are joined by index and not by arrival. A
    // stored part gives a status of its own and no text yet.
    EXPECT_EQ(Decode(p2, p.data(), &text, &count), kQrPartStored);
    EXPECT_EQ(p[qr_word::kPartCount], 3);
    // The index counts from 0, so the second symbol of three reports 1.
    EXPECT_EQ(p[qr_word::kPartIndex], 1);
    EXPECT_EQ(p[qr_word::kPartPresent + 0], 0);
    EXPECT_EQ(p[qr_word::kPartPresent + 1], 1);
    EXPECT_EQ(p[qr_word::kPartPresent + 2], 0);
    EXPECT_EQ(count, 0) << "no result, no count";
    EXPECT_EQ(Decode(p2, p.data()), kQrPartRepeated);
    EXPECT_EQ(Decode(other, p.data()), kQrPartMismatch) << "another total";
    // A plain symbol read in the middle of a sequence still delivers its text, with a status that
    // tells the caller a sequence is open. It does not end the sequence, as the remaining parts
    // are accepted afterwards.
    EXPECT_EQ(Decode(plain, p.data(), &text), kQrPlainInSequence);
    EXPECT_EQ(text, "plain");
    EXPECT_EQ(Decode(p1, p.data()), kQrPartStored);
    EXPECT_EQ(p[qr_word::kPartPresent + 0], 1);
    // The last missing part returns 0 and the text of the whole set instead of its own.
    EXPECT_EQ(Decode(p3, p.data(), &text), 0);
    EXPECT_EQ(text, "first-second-third");
    // The sequence is closed: a plain symbol is plain again.
    EXPECT_EQ(Decode(plain, p.data(), &text), 0);
}

TEST_F(QrEntry, StructuredAppendEdgeCases)
{
    const synth::Gray p1 = Frame({"--structapp=1,2,7", "-d", "one"});
    const synth::Gray p2 = Frame({"--structapp=2,2,7", "-d", "two"});
    // Has the total and index of the second part, so the parity alone makes it foreign to the
    // sequence.
    const synth::Gray otherParity = Frame({"--structapp=2,2,9", "-d", "two"});
    QrParams p = MergeBlock();
    std::string text;
    EXPECT_EQ(Decode(p1, p.data()), kQrPartStored);
    EXPECT_EQ(Decode(otherParity, p.data()), kQrPartMismatch) << "another parity";
    // restart drops the stored part before this one is stored.
    p[qr_word::kRestart] = 1;
    // Had the first part been kept, this one would have completed the set and returned 0. The
    // stored status shows that it began a new one.
    EXPECT_EQ(Decode(p2, p.data()), kQrPartStored);
    // The request is cleared by the call that carries it out; left set, it would drop this part
    // again on the next call.
    EXPECT_EQ(p[qr_word::kRestart], 0);
    EXPECT_EQ(p[qr_word::kPartPresent + 0], 0);
    EXPECT_EQ(Decode(p1, p.data(), &text), 0);
    EXPECT_EQ(text, "onetwo");
    // Without a block every part is returned by itself.
    EXPECT_EQ(Decode(p2, nullptr, &text), 0);
    EXPECT_EQ(text, "two");
}

TEST_F(QrEntry, RefusedPartLeavesNoEmptySequence)
{
    // The store is called directly on a local context here, to reach totals and indexes that
    // cannot come from a drawn symbol.
    QrContext c;
    // After the text come its length, the total, the index and the parity. Index 5 does not exist
    // in a set of 3, and the refusal must leave the sequence closed, or later plain symbols would
    // be taken as read inside one.
    EXPECT_EQ(QrStorePart(&c, "x", 1, 3, 5, 1), kQrPartMismatch);
    EXPECT_EQ(c.sequenceOpen, 0);
    // A total of 17 is over the 16 symbols that a structured append can have.
    EXPECT_EQ(QrStorePart(&c, "x", 1, 17, 0, 1), kQrPartMismatch);
    EXPECT_EQ(c.sequenceOpen, 0);
    // The zero byte inside the text shows that the length passed in is used; measured as a C
    // string it would be 1 instead of 3.
    EXPECT_EQ(QrStorePart(&c, "a\0b", 3, 2, 1, 1), kQrPartStored);
    EXPECT_EQ(c.sequenceOpen, 1);
    EXPECT_EQ(c.partLength[1], 3);
    // The set of two is still open, so it has to be reset before a set with another total can be
    // stored.
    QrResetSequence(&c);
    EXPECT_EQ(c.partText[1], nullptr);
    EXPECT_EQ(QrStorePart(&c, "solo", 4, 1, 0, 3), 0) << "a set of one is complete at once";
    // A completed set stays in the context until it is reset, so the test ends by clearing it.
    QrResetSequence(&c);
}

TEST_F(QrEntry, BlankFrameFindsNothing)
{
    // Uniform grey has no edges, so no finder pattern can come out of it.
    synth::Gray blank(320, 240, 200);
    int32_t count = 42;
    EXPECT_EQ(Decode(blank, nullptr, nullptr, &count), kDecodeNotFound);
    // The marker 42 survives: when nothing is found the caller's count is not set to 0.
    EXPECT_EQ(count, 42);
    EXPECT_EQ(module_->SawSeveralFinders(), 0);
}

}  // namespace

namespace {

// Logs and the corpus runner name a status by this function: each has its own name, and a value
// that is no status is "other" rather than a neighbour's name.
TEST(QrStatusNames, EachStatusHasItsOwnName)
{
    const int statuses[] = {kQrOk,
                            kQrNothingFound,
                            kQrOutOfMemory,
                            kQrBadArguments,
                            kQrTrialFailed,
                            kQrNoFinder,
                            kQrNoCandidate,
                            kQrCornerEmpty,
                            kQrVersionUnreadable,
                            kQrNoVersion,
                            kQrNoFormat,
                            kQrTooManyUnreadable,
                            kQrWordUncorrectable,
                            kQrModuleTooSmall,
                            kQrFindersTooClose,
                            kQrCollinear,
                            kQrOuterFindersEmpty,
                            kQrGridIncomplete,
                            kQrTimeUp,
                            kQrFormatUnreadable,
                            kQrBadModule,
                            kQrUncorrectable,
                            kQrBadChineseHeader,
                            kQrBadSegment,
                            kQrReadPastEnd};
    std::vector<std::string> names;
    for (int s : statuses) {
        // Copied into a string so that names are compared by content and not by address.
        const std::string name = QrStatusName(s);
        EXPECT_NE(name, "other") << s;
        // The name is looked up before it is added to the list, so any hit belongs to an earlier
        // status.
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
    }
    for (int other : {1, -1, -3, -1536, -1543, -1700}) EXPECT_STREQ(QrStatusName(other), "other") << other;
}

}  // namespace
