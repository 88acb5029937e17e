// Galois fields and the Reed-Solomon decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "hanxin/hx_function_info.h"
#include "hanxin/hx_rs.h"
#include "hanxin/hx_tables.h"
#include "test_rs_util.h"

namespace pyxora {
namespace {

TEST(HanXinField, PrimitivePolynomialOfEverySize)
{
    // alpha^m is the polynomial's low terms.
    const struct {
        int m;
        int alpha_m;
    } cases[] = {{2, 3}, {3, 3}, {4, 3}, {5, 5}, {6, 3}, {7, 3}, {8, 0x63}};
    // Example for m = 4: x^4 reduces to x + 1, which is 3. For m = 8 it reduces to x^6 + x^5 + x +
    // 1, which is 0x63.
    for (const auto& c : cases) {
        HxField f(c.m);
        EXPECT_EQ(f.q(), 1 << c.m);
        EXPECT_EQ(f.power(c.m), c.alpha_m) << "m " << c.m;
        // A primitive alpha runs through every nonzero element before repeating, so the q - 1
        // powers must all differ and never be 0. For m = 4 that means 15 distinct values.
        std::set<int> seen;
        for (int i = 0; i < f.q() - 1; ++i) {
            seen.insert(f.power(i));
            EXPECT_EQ(f.logarithm(f.power(i)), i);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(f.q() - 1)) << "alpha is not primitive for m " << c.m;
        EXPECT_EQ(seen.count(0), 0u);
        // Zero has no logarithm. The field returns q - 1, one past the largest real exponent q -
        // 2, for example 15 in GF(16); code that adds logarithms has to handle it apart.
        EXPECT_EQ(f.logarithm(0), f.q() - 1);
    }
}

TEST(HanXinField, Gf256MultiplyAndDivideExhaustive)
{
    HxField f(8);
    for (int a = 0; a < 256; ++a) {
        // Division by zero is reported as -1, which no field element can be, and this holds for 0
        // / 0 as well.
        EXPECT_EQ(f.divide(a, 0), -1);
        for (int b = 0; b < 256; ++b) {
            int product = 0;  // carry-less product reduced by x^8 + x^6 + x^5 + x + 1
            // Shift and XOR without any logarithm, so the reference does not depend on the field's
            // own power and logarithm functions.
            for (int i = 0; i < 8; ++i) {
                if ((b >> i) & 1) product ^= a << i;
            }
            // Clears the high bits from the top down, since each XOR can set lower ones again.
            // Example: 0x80 * 2 gives 0x100; bit 8 is set, and XOR with 0x163 leaves 0x63.
            for (int bit = 15; bit >= 8; --bit) {
                if ((product >> bit) & 1) product ^= 0x163 << (bit - 8);
            }
            ASSERT_EQ(f.multiply(a, b), product) << a << " * " << b;
            if (b != 0) {
                ASSERT_EQ(f.divide(product, b), a) << product << " / " << b;
            }
        }
    }
}

// Every distinct block shape of the table.
std::vector<std::pair<int, int>> BlockShapes()
{
    // The set drops repeated shapes and sorts them, so the test visits them in a fixed order.
    std::set<std::pair<int, int>> shapes;
    for (const HanXinVersionInfo& rec : HanXinVersionTable::Instance().records()) {
        for (const HanXinBlock& b : rec.blocks) shapes.insert({b.total, b.data});
    }
    return {shapes.begin(), shapes.end()};
}

TEST(HanXinReedSolomon, EveryBlockShapeCorrectsTErrorsAndNeverMiscorrectsSilently)
{
    const ReedSolomonDecoder& rs = HanXinDataRs();
    const HxField& f = rs.field();
    // A fixed seed and plain remainders instead of a library distribution make the messages and
    // errors repeat from run to run.
    std::mt19937 rng(12345);
    const auto shapes = BlockShapes();
    // Guards against an empty or shrunken table, with which the loop would pass without testing
    // much.
    ASSERT_GT(shapes.size(), 20u);
    for (const auto& [total, data] : shapes) {
        SCOPED_TRACE("block " + std::to_string(total) + "/" + std::to_string(data));
        const int c = total - data;
        // c check symbols correct up to c / 2 wrong symbols: a 25/21 block has c = 4 and t = 2.
        const int t = c / 2;
        std::vector<int> message(static_cast<std::size_t>(data));
        for (int& s : message) s = static_cast<int>(rng() % 256);
        const std::vector<int> word = hxtest::RsEncode(f, message, c);
        const std::vector<uint8_t> clean = hxtest::ToBits(word, 8);

        std::vector<uint8_t> bits = clean;
        // An undamaged word must be accepted and left as it is. Both sizes are passed in bits, and
        // the buffer holds one bit per byte.
        ASSERT_TRUE(rs.correct(bits.data(), total * 8, c * 8));
        ASSERT_EQ(bits, clean);

        // Exactly t errors, the first and last symbols among them.
        std::vector<int> positions{0, total - 1};
        // The list starts with two positions, so every shape needs t of at least 2, that is four
        // check symbols. Repeated draws are dropped, which keeps the number of wrong symbols at
        // exactly t.
        while (static_cast<int>(positions.size()) < t) {
            const int p = static_cast<int>(rng() % static_cast<unsigned>(total));
            if (std::find(positions.begin(), positions.end(), p) == positions.end()) positions.push_back(p);
        }
        std::vector<int> bad = word;
        // The error value lies in 1 to 255 and is never 0, so each chosen symbol really changes.
        for (int p : positions) bad[static_cast<std::size_t>(p)] ^= 1 + static_cast<int>(rng() % 255);
        bits = hxtest::ToBits(bad, 8);
        ASSERT_TRUE(rs.correct(bits.data(), total * 8, c * 8));
        EXPECT_EQ(bits, clean);

        // t + 1 errors: rejected (bits untouched) or turned into some valid codeword.
        const int extra = [&] {
            // Position 0 is already taken, so the search starts at 1 and returns the first symbol
            // still intact.
            for (int p = 1;; ++p) {
                if (std::find(positions.begin(), positions.end(), p) == positions.end()) return p;
            }
        }();
        bad[static_cast<std::size_t>(extra)] ^= 0x5A;
        bits = hxtest::ToBits(bad, 8);
        const std::vector<uint8_t> before = bits;
        // With t + 1 errors the word may lie within t of another codeword, which the decoder
        // cannot tell from the right one. Either outcome is allowed, but an accepted result must
        // be a codeword, so a second pass must change nothing.
        if (rs.correct(bits.data(), total * 8, c * 8)) {
            std::vector<uint8_t> again = bits;
            ASSERT_TRUE(rs.correct(again.data(), total * 8, c * 8));
            EXPECT_EQ(again, bits) << "a corrected word must have zero syndromes";
        } else {
            // After a refusal the caller can still use its buffer, because no partial correction
            // stays in it.
            EXPECT_EQ(bits, before);
        }
    }
}

TEST(HanXinReedSolomon, ThreeErrorsInA25Of21BlockAreRejected)
{
    const ReedSolomonDecoder& rs = HanXinDataRs();
    std::vector<int> message(21);
    for (int i = 0; i < 21; ++i) message[static_cast<std::size_t>(i)] = (i * 37 + 11) % 256;
    std::vector<int> word = hxtest::RsEncode(rs.field(), message, 4);
    std::vector<int> two = word;
    // Two errors, the limit for four check symbols: one flips a single bit, the other all eight.
    // Both cost one symbol.
    two[3] ^= 0x01;
    two[20] ^= 0xFF;
    std::vector<uint8_t> bits = hxtest::ToBits(two, 8);
    // 200 bits are 25 symbols of 8, and 32 bits are the 4 check symbols.
    ASSERT_TRUE(rs.correct(bits.data(), 200, 32));
    EXPECT_EQ(bits, hxtest::ToBits(word, 8));

    // Three errors, at the first, a middle and the last symbol. Rejection is demanded for this
    // very pattern; other values could fall near another codeword and be accepted, as the test
    // above allows.
    word[0] ^= 0x80;
    word[12] ^= 0x33;
    word[24] ^= 0x01;
    bits = hxtest::ToBits(word, 8);
    const std::vector<uint8_t> before = bits;
    EXPECT_FALSE(rs.correct(bits.data(), 200, 32));
    EXPECT_EQ(bits, before);
}

TEST(HanXinReedSolomon, SizesOutsideTheFieldAreRefused)
{
    const ReedSolomonDecoder& rs = HanXinFunctionInfoRs();
    std::vector<uint8_t> bits(16 * 4, 1);  // 16 symbols: one more than GF(16) allows
    EXPECT_FALSE(rs.correct(bits.data(), 64, 16));
    // 16 bits are four symbols, but 20 check bits would be five.
    EXPECT_FALSE(rs.correct(bits.data(), 16, 20));  // more check symbols than symbols
    EXPECT_FALSE(rs.correct(nullptr, 28, 16));
    // The all-zero word is a codeword. Its acceptance shows that 28 and 16 bits are valid sizes,
    // so the null call above fails because of the pointer alone.
    std::vector<uint8_t> zeros(28, 0);
    EXPECT_TRUE(rs.correct(zeros.data(), 28, 16));
}

// Function information: every (version, level, mask) word with any error of up to two symbols.
TEST(HanXinReedSolomon, FunctionInformationCorrectsEveryTwoSymbolError)
{
    const HxField& f = HanXinFunctionInfoRs().field();
    int words = 0;
    for (int version = 1; version <= 84; ++version) {
        for (int level = 0; level < 4; ++level) {
            for (int mask = 0; mask < 4; ++mask) {
                // Example: version 1, level 2, mask 3 gives 21 << 4 | 8 | 3 = 0x15B, so the
                // symbols are 1, 5 and 11.
                const int info = ((version + 20) << 4) | (level << 2) | mask;
                const std::vector<uint8_t> clean =
                    hxtest::ToBits(hxtest::RsEncode(f, {info >> 8, (info >> 4) & 15, info & 15}, 4), 4);
                ASSERT_EQ(clean.size(), 28u);
                ++words;
                // One buffer for every pattern: the decoder rewrites it, so it is refilled each time.
                std::array<uint8_t, 28> bits{};
                // The pairs with p == q stand for a single wrong symbol: 7 * 15 = 105 patterns.
                // The 21 pairs with p < q add 21 * 225 = 4725, so each word is tried with 4830
                // patterns.
                for (int p = 0; p < 7; ++p) {
                    for (int q = p; q < 7; ++q) {
                        for (int e1 = 1; e1 < 16; ++e1) {
                            // For p == q this runs once with e2 = 0, so the single-symbol errors
                            // are not repeated 15 times.
                            for (int e2 = (p == q ? 0 : 1); e2 < (p == q ? 1 : 16); ++e2) {
                                std::copy(clean.begin(), clean.end(), bits.begin());
                                // Bit 0 of a symbol in the buffer is its highest, the order ToBits
                                // writes, hence the shift by 3 - b.
                                for (int b = 0; b < 4; ++b) {
                                    bits[static_cast<std::size_t>(4 * p + b)] ^=
                                        static_cast<uint8_t>((e1 >> (3 - b)) & 1);
                                    if (p != q)
                                        bits[static_cast<std::size_t>(4 * q + b)] ^=
                                            static_cast<uint8_t>((e2 >> (3 - b)) & 1);
                                }
                                // Version 0 is not among the tested versions, so an output that
                                // was never written cannot pass.
                                int v = 0, l = 0, k = 0;
                                ASSERT_EQ(DecodeFunctionInfo(bits.data(), &v, &l, &k), 0);
                                ASSERT_EQ(v, version);
                                ASSERT_EQ(l, level);
                                ASSERT_EQ(k, mask);
                            }
                        }
                    }
                }
            }
        }
    }
    // 84 versions * 4 levels * 4 masks; it confirms that no loop bound was cut short.
    EXPECT_EQ(words, 1344);
}

}  // namespace
}  // namespace pyxora
