// Format and version information decoding, and the Reed-Solomon block decoder.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "qr/bch.h"
#include "qr/qr_tables.h"
#include "qr/reed_solomon.h"
#include "qr_test_util.h"

using namespace pyxora;

namespace {

// Every error pattern of at most maxWeight bits over width bits.
std::vector<uint32_t> ErrorPatterns(int width, int maxWeight)
{
    // With width 15 and maxWeight 3 this yields 1 + 15 + 105 + 455 = 576 patterns. The zero
    // pattern is among them, so callers that XOR these into a word also cover the undamaged word.
    std::vector<uint32_t> out;
    // The loop visits all 2^width values, so width has to stay below 32 for the shift to be
    // defined.
    for (uint32_t p = 0; p < (1u << width); ++p) {
        if (std::popcount(p) <= maxWeight) out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(QrFormatBits, StandardWordsAndValues)
{
    // Level M (00) with mask 5 as it stands in the symbol, i.e. with the 0x5412 mask.
    EXPECT_EQ(EncodeFormatBits(0b00101) ^ 0x5412u, 0b100000011001110u);
    // The version sits in the top six of the 18 bits: 0x07C94 >> 12 is 7.
    EXPECT_EQ(EncodeVersionBits(7), 0x07C94u);
    int d = -1;
    // The decoder takes the word with the mask already removed and returns the whole codeword, not
    // just its data. Here the data is the top five bits, 00101.
    EXPECT_EQ(DecodeFormatBits(0b100000011001110u ^ 0x5412u, &d), 0b001010011011100);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(DecodeVersionBits(0x07C94u, &d), 0x07C94);
    EXPECT_EQ(d, 0);
    // One bit past the 15-bit word makes the input invalid as a whole; it is not counted as a
    // correctable error. The next line does the same just above the 18 version bits.
    EXPECT_EQ(DecodeFormatBits(1u << 15, &d), -1);
    EXPECT_EQ(DecodeVersionBits(1u << 18, &d), -1);
}

TEST(QrFormatBits, CorrectsEveryPatternOfUpToThreeBits)
{
    const auto patterns = ErrorPatterns(15, 3);
    ASSERT_EQ(patterns.size(), 576u);
    for (unsigned data = 0; data < 32; ++data) {
        const uint32_t word = EncodeFormatBits(data);
        for (uint32_t p : patterns) {
            int d = -1;
            // The whole word has to come back, check bits included, and the reported distance has
            // to equal the number of bits flipped.
            ASSERT_EQ(DecodeFormatBits(word ^ p, &d), static_cast<int>(word)) << data << " " << p;
            EXPECT_EQ(d, std::popcount(p));
        }
    }
}

TEST(QrFormatBits, NeverReturnsANonCodeword)
{
    int failures = 0;
    // All 32768 possible words are tried, so the count of failures at the end is exact and not a
    // sample.
    for (uint32_t input = 0; input < (1u << 15); ++input) {
        int d = -1;
        const int w = DecodeFormatBits(input, &d);
        if (w < 0) {
            ++failures;
            continue;
        }
        // Encoding the top five bits again must reproduce the result, which proves that it is a
        // codeword and not merely something near the input.
        ASSERT_EQ(EncodeFormatBits(static_cast<unsigned>(w) >> 10), static_cast<uint32_t>(w)) << input;
        ASSERT_EQ(std::popcount(input ^ static_cast<uint32_t>(w)), d);
        ASSERT_LE(d, 3);
    }
    // 32 spheres of 576 words each are decodable; the rest must fail.
    EXPECT_EQ(failures, (1 << 15) - 32 * 576);
}

TEST(QrVersionBits, CorrectsEveryPatternOfUpToThreeBits)
{
    const auto patterns = ErrorPatterns(18, 3);
    // 1 + 18 + 153 + 816 patterns of zero to three bits.
    ASSERT_EQ(patterns.size(), 988u);
    for (unsigned v = 7; v <= 40; ++v) {
        const uint32_t word = EncodeVersionBits(v);
        for (uint32_t p : patterns) {
            int d = -1;
            ASSERT_EQ(DecodeVersionBits(word ^ p, &d), static_cast<int>(word)) << v << " " << p;
            EXPECT_EQ(d, std::popcount(p));
        }
    }
}

TEST(QrVersionBits, AcceptsOnlyVersionsSevenToForty)
{
    int accepted = 0;
    for (uint32_t input = 0; input < (1u << 18); ++input) {
        int d = -1;
        const int w = DecodeVersionBits(input, &d);
        if (w < 0) continue;
        ++accepted;
        const unsigned version = static_cast<unsigned>(w) >> 12;
        ASSERT_TRUE(version >= 7 && version <= 40) << input;
        // The data is the top six bits, which can hold 0 to 63, so the range check above is needed
        // besides this test for a codeword.
        ASSERT_EQ(EncodeVersionBits(version), static_cast<uint32_t>(w));
        ASSERT_EQ(std::popcount(input ^ static_cast<uint32_t>(w)), d);
        ASSERT_LE(d, 3);
    }
    // An input within three bits of two valid words would be counted once, so reaching the full
    // product also shows that the 34 spheres do not overlap.
    EXPECT_EQ(accepted, 34 * 988);
    // Valid words of the code that name no version 7..40 are refused.
    for (unsigned v : {0u, 1u, 6u, 41u, 63u}) EXPECT_EQ(DecodeVersionBits(EncodeVersionBits(v), nullptr), -1);
}

TEST(QrReedSolomon, WorkedExampleBlock)
{
    // "01234567" at 1-M: its 16 data codewords and the 10 error-correction codewords they get.
    const std::vector<uint8_t> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                       0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const std::vector<uint8_t> ec = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    // The test helper's encoder is checked against the known codewords first, since the random
    // test below relies on it for its reference blocks.
    ASSERT_EQ(qrtest::RsEncode(data, 10), ec);
    const auto clean = qrtest::BlockPolynomial(data, ec);
    auto block = clean;
    // An undamaged block counts as success and must not be altered. The arguments are the total
    // length, the data length and the number of errors that may be corrected.
    EXPECT_EQ(RsDecodeBlock(block.data(), 26, 16, 4), 1);
    EXPECT_EQ(block, clean);
    // Four wrong codewords, the first and the last among them.
    block[0] ^= 0x01;
    block[25] ^= 0xFF;
    block[7] ^= 0x5A;
    block[13] ^= 0x80;
    EXPECT_EQ(RsDecodeBlock(block.data(), 26, 16, CorrectableErrors(1, kQrLevelM)), 1);
    EXPECT_EQ(block, clean);
    // A fifth is beyond this symbol's limit even though 10 codewords could locate it; the block is
    // left as it was.
    block[0] ^= 0x01;
    block[25] ^= 0xFF;
    block[7] ^= 0x5A;
    block[13] ^= 0x80;
    // The four flips above hit a block that has just been restored, so with this one exactly five
    // codewords are wrong. Ten check codewords allow 10 / 2 = 5 corrections, but the limit passed
    // for 1-M is 4.
    block[20] ^= 0x33;
    const auto damaged = block;
    EXPECT_EQ(RsDecodeBlock(block.data(), 26, 16, CorrectableErrors(1, kQrLevelM)), 0);
    EXPECT_EQ(block, damaged);
}

TEST(QrReedSolomon, RejectsUnusableArguments)
{
    // 256 bytes, so even the longest length passed below stays inside the array.
    uint8_t block[256] = {};
    EXPECT_EQ(RsDecodeBlock(nullptr, 26, 16), 0);
    // A Reed-Solomon code over bytes has at most 255 symbols in a block.
    EXPECT_EQ(RsDecodeBlock(block, 256, 16), 0);
    // With the data length equal to the total, no check codewords are left.
    EXPECT_EQ(RsDecodeBlock(block, 16, 16), 0);
    EXPECT_EQ(RsDecodeBlock(block, 16, -1), 0);
    EXPECT_EQ(RsDecodeBlock(block, 255, 16), 1);  // all zero is a codeword
}

TEST(QrReedSolomon, RandomBlocksUpToAndBeyondTheLimit)
{
    // A fixed seed makes each run use the same random sequence, so a failure can be repeated.
    std::mt19937 rng(12345);
    // The limit is e / 2 rounded down for most shapes, but lower for 7 and 10 check codewords (2
    // and 4 instead of 3 and 5). The shape 200 + 55 fills the maximum of 255.
    struct Shape {
        int k, e, limit;
    } shapes[] = {{19, 7, 2},   {16, 10, 4},   {34, 10, 4},   {9, 17, 8},
                  {15, 30, 15}, {122, 30, 15}, {200, 55, 27}, {1, 2, 1}};
    for (const auto& s : shapes) {
        const int n = s.k + s.e;
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint8_t> data(s.k);
            for (auto& b : data) b = static_cast<uint8_t>(rng());
            const auto clean = qrtest::BlockPolynomial(data, qrtest::RsEncode(data, s.e));
            // Distinct positions with non-zero error values.
            std::vector<int> pos(n);
            for (int i = 0; i < n; ++i) pos[i] = i;
            std::shuffle(pos.begin(), pos.end(), rng);
            // Even trials sit exactly on the limit, odd ones one to three beyond it. The cap at n
            // matters for the shape 1 + 2, where 1 + 3 errors would exceed its three codewords.
            const int errors = trial % 2 == 0 ? s.limit : std::min(n, s.limit + 1 + static_cast<int>(rng() % 3));
            auto block = clean;
            // The XOR value lies in 1 to 255, so every chosen codeword really changes.
            for (int i = 0; i < errors; ++i) block[pos[i]] ^= static_cast<uint8_t>(1 + rng() % 255);
            const auto damaged = block;
            const int rc = RsDecodeBlock(block.data(), n, s.k, s.limit);
            SCOPED_TRACE(testing::Message() << "k=" << s.k << " e=" << s.e << " errors=" << errors);
            if (errors <= s.limit) {
                ASSERT_EQ(rc, 1);
                ASSERT_EQ(block, clean);
            } else if (rc == 0) {
                ASSERT_EQ(block, damaged);
            } else {
                // A miscorrection may only ever land on a codeword.
                auto check = block;
                // With a limit of 0 nothing may be corrected, so success means that the block
                // already was a codeword. The call works on a copy because the decoder writes in
                // place.
                ASSERT_EQ(RsDecodeBlock(check.data(), n, s.k, 0), 1);
                ASSERT_EQ(check, block);
            }
        }
    }
}
