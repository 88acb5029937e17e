// The glue with a recording fake module: what it passes in, what it hands out, what it frees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/module.h"

namespace pyxora {
namespace {

// Everything the fake module saw, and what it is told to answer.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<int32_t> create_args;
    DecoderHandle created = nullptr;
    DecoderHandle destroyed = nullptr;
    DecoderHandle decode_handle = nullptr;
    bool params_null = false;
    std::vector<int32_t> params;  // the words the fake read, as many as the block of that module has
    // The fake receives no length with the block, so a test sets this before the call; at 0
    // nothing is read from the block.
    std::size_t params_words = 0;
    DecodeImage image{};
    // Starts as a non-null dummy address, so a null here afterwards shows that decode ran and was
    // given null.
    int32_t* count_place = reinterpret_cast<int32_t*>(1);
    DecodeResult* handed_out = nullptr;
    const char* handed_text = nullptr;
    DecodeResult* freed = nullptr;
    int32_t freed_count = -1;

    // Answers.
    int32_t code = 0;
    bool give_result = true;
    const char* text = "hello";
    int32_t length = 5;
};

// The module's entry points are plain functions with no context argument, so they reach the
// current test's Recorder through this global. GlueTest sets it before each test and clears it
// afterwards.
Recorder* rec = nullptr;
// Only its address matters: it serves as a non-null handle that tests can recognise.
int handle_token = 0;

DecoderHandle FakeCreate(int32_t arg)
{
    rec->calls.push_back("create");
    rec->create_args.push_back(arg);
    rec->created = &handle_token;
    return &handle_token;
}

int32_t FakeDestroy(DecoderHandle h)
{
    rec->calls.push_back("destroy");
    rec->destroyed = h;
    return -77;  // ignored by the glue
}

int32_t FakeDecode(DecoderHandle h, int32_t* params, DecodeImage* image, DecodeResult** results, int32_t* count)
{
    rec->calls.push_back("decode");
    rec->decode_handle = h;
    rec->params_null = params == nullptr;
    // A null block becomes an empty range, so the recorded vector is empty and can be compared
    // with an empty expectation.
    rec->params.assign(params == nullptr ? nullptr : params, params == nullptr ? nullptr : params + rec->params_words);
    rec->image = *image;
    rec->count_place = count;
    // The place must already hold null on entry, because without a result this function leaves it
    // untouched. ADD_FAILURE is used since the fatal ASSERT macros need a function returning void.
    if (*results != nullptr) ADD_FAILURE() << "results place not cleared";
    if (rec->give_result) {
        // Zeroed memory keeps text null when the test asks for a result without text.
        auto* r = static_cast<DecodeResult*>(std::calloc(1, sizeof(DecodeResult)));
        r->tag = kDecodeResultTag;
        r->version = kDecodeResultVersion;
        if (rec->text != nullptr) {
            // A negative length copies zero bytes, while the result still records the negative
            // value. With -1 the buffer is one byte, the terminator.
            const std::size_t n = rec->length > 0 ? static_cast<std::size_t>(rec->length) : 0;
            r->text = static_cast<char*>(std::malloc(n + 1));
            std::memcpy(r->text, rec->text, n);
            r->text[n] = '\0';
            rec->handed_text = r->text;
        }
        r->length = rec->length;
        rec->handed_out = r;
        *results = r;
    }
    // Independent of the result above, so a test can combine a negative code with an allocated
    // result.
    return rec->code;
}

// Releases both allocations of FakeDecode, text first because its pointer lives in the result.
// free accepts the null text of a result without one.
int32_t FakeFree(DecodeResult* r, int32_t count)
{
    rec->calls.push_back("free");
    rec->freed = r;
    rec->freed_count = count;
    std::free(r->text);
    std::free(r);
    return -99;  // ignored by the glue
}

const DecoderModule kFake = {
    kDecoderModuleMagic, 9,       2,           2,         0,      nullptr, nullptr, nullptr, &FakeCreate,
    &FakeDestroy,        nullptr, &FakeDecode, &FakeFree, nullptr};

DecoderSet AllFake()
{
    DecoderSet s;
    s.qr = s.hanxin = s.linear = s.datamatrix = &kFake;
    return s;
}

class GlueTest : public ::testing::Test {
protected:
    void SetUp() override { rec = &r; }
    void TearDown() override { rec = nullptr; }
    Recorder r;
    std::vector<uint8_t> luma = std::vector<uint8_t>(7 * 3, 0x80);
};

using GlueFn = int (*)(const DecoderSet&, uint8_t*, int32_t, int32_t, char**);

struct BlockCase {
    const char* name;
    GlueFn fn;
    std::size_t words;              // words the module may read
    std::vector<int32_t> expected;  // empty: no block at all
};

TEST_F(GlueTest, EachGluePassesItsBlockAndTheImageWords)
{
    const std::vector<BlockCase> cases = {
        {"linear", &DecodeBarcode, 14, {kLinearParamsTag, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
        {"qr", &DecodeQR, 21, {kQrParamsTag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"hanxin", &DecodeHX, 1, {kHanXinParamsTag}},
        {"datamatrix", &DecodeDM, 0, {}},
    };
    const DecoderSet set = AllFake();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning in place restores the defaults while rec still points at r; the word count
        // must therefore be set after it.
        r = Recorder{};
        r.params_words = c.words;
        char* text = nullptr;
        EXPECT_EQ(c.fn(set, luma.data(), 7, 3, &text), 1);
        // The result has to be freed before the handle that produced it is destroyed.
        EXPECT_EQ(r.calls, (std::vector<std::string>{"create", "decode", "free", "destroy"}));
        EXPECT_EQ(r.create_args, std::vector<int32_t>{0});
        EXPECT_EQ(r.decode_handle, r.created);
        EXPECT_EQ(r.destroyed, r.created);
        EXPECT_EQ(r.params_null, c.expected.empty());
        EXPECT_EQ(r.params, c.expected);
        EXPECT_EQ(r.count_place, nullptr);
        EXPECT_EQ(r.image.tag, kDecodeImageTag);
        EXPECT_EQ(r.image.format, 2);
        EXPECT_EQ(r.image.symbology, 0);
        EXPECT_EQ(r.image.width, 7);
        EXPECT_EQ(r.image.stride, 7);
        EXPECT_EQ(r.image.height, 3);
        EXPECT_EQ(r.image.pixels, luma.data());
        EXPECT_EQ(r.freed, r.handed_out);
        EXPECT_EQ(r.freed_count, 1);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "hello");
        EXPECT_NE(text, r.handed_text);  // a copy, not the module's own buffer
        // The handed-out text must come from the malloc family, as callers release it with free.
        std::free(text);
    }
}

TEST_F(GlueTest, CopyIsByRecordedLengthAndOwnedByTheCaller)
{
    r.text = "ab\0cd";
    r.length = 5;
    char* text = nullptr;
    ASSERT_EQ(DecodeDM(AllFake(), luma.data(), 7, 3, &text), 1);
    ASSERT_NE(text, nullptr);
    // strlen would give 2 here; reading 6 bytes checks the five recorded ones plus the terminator
    // added after them.
    EXPECT_EQ(std::string(text, 6), std::string("ab\0cd\0", 6));
    std::free(text);  // the module's own text was freed by FreeResults; ASan checks both
}

// Codes of zero or more return 1 and negative ones return 0, whether or not text is handed out.
// Freeing depends only on whether a result exists.
TEST_F(GlueTest, OutcomesByCode)
{
    struct Case {
        const char* name;
        int32_t code;
        bool give_result;
        const char* text;
        int expect_return;
        bool expect_text;
    };
    const Case cases[] = {
        {"success with text", 0, true, "x", 1, true},
        {"positive code with text", 100, true, "x", 1, true},
        {"negative code, result still freed", -2, true, "x", 0, false},
        {"success without result", 0, false, nullptr, 1, false},
        {"success with a result lacking text", 0, true, nullptr, 1, false},
        {"negative code without result", -545, false, nullptr, 0, false},
    };
    // Its address marks the caller's pointer as untouched; a null start could not tell an
    // unwritten pointer from one overwritten with null.
    char sentinel = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r = Recorder{};
        r.code = c.code;
        r.give_result = c.give_result;
        r.text = c.text;
        r.length = c.text == nullptr ? 0 : 1;
        char* text = &sentinel;
        EXPECT_EQ(DecodeQR(AllFake(), luma.data(), 7, 3, &text), c.expect_return);
        if (c.expect_text) {
            ASSERT_NE(text, &sentinel);
            EXPECT_STREQ(text, c.text);
            std::free(text);
        } else {
            EXPECT_EQ(text, &sentinel);
        }
        EXPECT_EQ(r.destroyed, r.created);
        EXPECT_EQ(r.calls.back(), "destroy");
        if (c.give_result) {
            EXPECT_EQ(r.freed, r.handed_out);
            EXPECT_EQ(r.freed_count, 1);
        } else {
            EXPECT_EQ(r.freed, nullptr);
        }
    }
}

void* FailingAlloc(std::size_t)
{
    return nullptr;
}

// The module reports success here, so the return of 0 comes from the failed copy alone.
TEST_F(GlueTest, FailedCopyFailsTheDecodeAndStillFreesEverything)
{
    DecoderSet set = AllFake();
    set.alloc_text = &FailingAlloc;
    char* text = nullptr;
    EXPECT_EQ(DecodeHX(set, luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(r.freed, r.handed_out);
    EXPECT_EQ(r.destroyed, r.created);
}

// The code is 0 and the result has a text pointer, so the recorded length of -1 is what turns the
// decode into a failure.
TEST_F(GlueTest, NegativeRecordedLengthHandsOutNothing)
{
    r.text = "";
    r.length = -1;
    char* text = nullptr;
    EXPECT_EQ(DecodeHX(AllFake(), luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(r.freed, r.handed_out);
    EXPECT_EQ(r.destroyed, r.created);
}

// With an empty slot the glue returns 0 before any module call; even create is not reached.
TEST_F(GlueTest, EmptySlotDecodesNothing)
{
    DecoderSet set;  // every slot empty
    char* text = nullptr;
    EXPECT_EQ(DecodeBarcode(set, luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(DecodeQR(set, luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(DecodeHX(set, luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(DecodeDM(set, luma.data(), 7, 3, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(r.calls.empty());
}

// The prefix counts only at the start, in upper case and with its three characters inside the
// given length. "]C10456" gives 3, leaving "0456"; "x]C1" and the two-character "]C" give 0.
TEST(Code128Prefix, OnlyC0AndC1AreLeftOut)
{
    struct Case {
        const char* text;
        std::size_t length;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"]C10456", 7, 3}, {"]C00456", 7, 3}, {"]C20456", 7, 0}, {"]C1", 3, 3},
        {"]C", 2, 0},      {"0456", 4, 0},    {"]c10456", 7, 0}, {"x]C1", 4, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code128PrefixLength(c.text, c.length), c.prefix) << c.text;
    }
    EXPECT_EQ(Code128PrefixLength(nullptr, 0), 0u);
}

}  // namespace
}  // namespace pyxora
