// The module matrix entry on bad records and crafted matrices.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hanxin/hx_function_info.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_rs.h"
#include "test_matrix_util.h"
#include "test_rs_util.h"

namespace pyxora {
namespace {

// Writes the 17 modules of one band (0 A, 1 B, 2 C, 3 D) in reading order.
void WriteBand(std::vector<uint8_t>& mod, int n, int band, const uint8_t* values)
{
    // The index is row-major, row * n + col: in a 23 x 23 matrix, row 8 and column 0 is element
    // 184. All positions below count from n, so one helper serves every side length.
    auto set = [&](int row, int col, uint8_t v) { mod[static_cast<std::size_t>(row * n + col)] = v; };
    // The first nine values run along one arm from the symbol's edge to the band's corner module:
    // rightwards in row 8 for band 0, down column n - 9 for band 1, up column 8 for band 2,
    // leftwards in row n - 9 for band 3. With n = 23, band 3 covers row 14 from column 22 to
    // column 14.
    for (int i = 0; i < 9; ++i) {
        const uint8_t v = values[i];
        if (band == 0) set(8, i, v);
        if (band == 1) set(i, n - 9, v);
        if (band == 2) set(n - 1 - i, 8, v);
        if (band == 3) set(n - 9, n - 1 - i, v);
    }
    // The other eight values follow the second arm from the corner back out to the edge. The
    // corner itself belongs to the loop above, so 9 + 8 = 17 modules are written and none twice.
    for (int i = 0; i < 8; ++i) {
        const uint8_t v = values[9 + i];
        if (band == 0) set(7 - i, 8, v);
        if (band == 1) set(8, n - 8 + i, v);
        if (band == 2) set(n - 9, 7 - i, v);
        if (band == 3) set(n - 8 + i, n - 9, v);
    }
}

// The 34 function-information modules for (version, level, mask); the last 6 are 0.
std::array<uint8_t, 34> InfoModules(int version, int level, int mask)
{
    // Eight bits of version + 20, then two of level and two of mask. Version 84, level 0, mask 0
    // gives 104 << 4 = 0x680, so the data symbols are 6, 8 and 0.
    const int info = ((version + 20) << 4) | (level << 2) | mask;
    // Three 4-bit data symbols and four check symbols make seven symbols, which is 28 bits of the
    // 34.
    const auto word = hxtest::RsEncode(HanXinFunctionInfoRs().field(), {info >> 8, (info >> 4) & 15, info & 15}, 4);
    const auto bits = hxtest::ToBits(word, 4);
    std::array<uint8_t, 34> out{};
    std::copy(bits.begin(), bits.end(), out.begin());
    return out;
}

class HanXinMatrixFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // zint counts levels from 1, so this is level 0 for the table lookups; the mask is 1.
        sym_ = hxtest::ZintHanXin(1, 1, 1, "-d HANXIN");
        // Version 1 has a side of 21 + 2 * 1 = 23. A fatal failure in SetUp keeps the test body
        // from running, so no test indexes a symbol of another size.
        ASSERT_EQ(sym_.cols, 23);
    }
    int Decode(const std::vector<uint8_t>& modules, int w, int h, std::string* text)
    {
        return DecodeHanXinModules(modules.data(), w, h, text);
    }
    synth::Modules sym_;
};

TEST_F(HanXinMatrixFaults, EntryChecksAndResultRecord)
{
    // Tag and format are left at the struct's defaults, which the successful call further down
    // depends on.
    ModuleMatrix m;
    m.width = m.height = 23;
    m.modules = sym_.dark.data();
    DecodeResult* results = reinterpret_cast<DecodeResult*>(&m);  // must be reset or left alone
    EXPECT_EQ(HanXinDecodeMatrix(nullptr, nullptr, &results), -3);
    EXPECT_EQ(HanXinDecodeMatrix(nullptr, &m, nullptr), -3);
    // One faulty record and the code it must return. Apart from the listed fields the record is a
    // copy of the good one.
    struct Bad {
        uint32_t tag;
        int32_t format, width, height;
        int rc;
    };
    // Each row breaks one property: the tag gives -6, the format -8, and a zero, negative, too
    // small or non-square size gives -5. The 22 x 22 row is one module short of the smallest
    // symbol.
    for (const Bad& b : {Bad{0x12345678u, 2, 23, 23, -6}, Bad{kModuleMatrixTag, 1, 23, 23, -8},
                         Bad{kModuleMatrixTag, 2, 0, 23, -5}, Bad{kModuleMatrixTag, 2, 23, -1, -5},
                         Bad{kModuleMatrixTag, 2, 22, 22, -5}, Bad{kModuleMatrixTag, 2, 23, 22, -5}}) {
        ModuleMatrix bad = m;
        bad.tag = b.tag;
        bad.format = b.format;
        bad.width = b.width;
        bad.height = b.height;
        // Cleared before each call, so the check after it shows that a refused record leaves no
        // result pointer behind.
        results = nullptr;
        EXPECT_EQ(HanXinDecodeMatrix(nullptr, &bad, &results), b.rc) << b.width << "x" << b.height;
        EXPECT_EQ(results, nullptr);
    }
    ModuleMatrix none = m;
    none.modules = nullptr;
    EXPECT_EQ(HanXinDecodeMatrix(nullptr, &none, &results), -5);

    const std::vector<uint8_t> before = sym_.dark;
    results = nullptr;
    // The handle is a dummy that points to no decoder object, so this call succeeds only as long
    // as the entry does not read through it.
    ASSERT_EQ(HanXinDecodeMatrix(reinterpret_cast<DecoderHandle>(1), &m, &results), 0);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->tag, kDecodeResultTag);
    EXPECT_EQ(results->version, 1);
    EXPECT_EQ(results->symbology, 37);
    ASSERT_EQ(results->length, 6);
    // The length of 6 leaves out the terminator; comparing seven bytes proves that the zero byte
    // follows the text.
    EXPECT_EQ(std::string(results->text, 7), std::string("HANXIN\0", 7));
    EXPECT_EQ(sym_.dark, before) << "the caller's modules must not change";
    // The caller owns the record and hands it back with its count, here one.
    EXPECT_EQ(FreeDecodeResults(results, 1), 0);
}

TEST_F(HanXinMatrixFaults, VersionThatDoesNotFitTheMatrixIsNotDecoded)
{
    // Every band pair of a 23 x 23 matrix says version 84 (189 x 189).
    std::vector<uint8_t> mod = sym_.dark;
    // A valid codeword with a version inside 1 to 84, so neither error correction nor the range
    // check can reject it. Only the comparison with the 23-module side can.
    const auto info = InfoModules(84, 0, 0);
    // Bands 0 and 3 each carry modules 0 to 16, bands 1 and 2 each carry modules 17 to 33, so both
    // copies of the information say the same.
    WriteBand(mod, 23, 0, info.data());
    WriteBand(mod, 23, 3, info.data());
    WriteBand(mod, 23, 1, info.data() + 17);
    WriteBand(mod, 23, 2, info.data() + 17);
    std::string text;
    EXPECT_EQ(Decode(mod, 23, 23, &text), -2);
    EXPECT_TRUE(text.empty());
}

TEST_F(HanXinMatrixFaults, GarbageBandsFindNothing)
{
    std::vector<uint8_t> mod(23 * 23, 0);
    for (std::size_t i = 0; i < mod.size(); ++i) mod[i] = static_cast<uint8_t>((i * 7 + i / 5) % 3 == 0);
    std::string text;
    EXPECT_EQ(Decode(mod, 23, 23, &text), -2);
}

TEST_F(HanXinMatrixFaults, LowerRightAndLowerLeftBandsAloneAreEnough)
{
    std::vector<uint8_t> mod = sym_.dark;
    const std::array<uint8_t, 17> junk{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // This spoils one band of each half. The information must then come from band 3 for the first
    // 17 modules and band 2 for the rest.
    WriteBand(mod, 23, 0, junk.data());
    WriteBand(mod, 23, 1, junk.data());
    std::string text;
    EXPECT_EQ(Decode(mod, 23, 23, &text), 0);
    EXPECT_EQ(text, "HANXIN");
    // And with them unreadable too, nothing is found.
    WriteBand(mod, 23, 2, junk.data());
    WriteBand(mod, 23, 3, junk.data());
    EXPECT_EQ(Decode(mod, 23, 23, &text), -2);
}

TEST_F(HanXinMatrixFaults, UncorrectableBlockGivesMinus9)
{
    std::vector<uint8_t> mod = sym_.dark;
    // Flip data modules in the middle rows, away from the corners and bands.
    for (int row = 10; row <= 12; ++row) {
        // Columns 9 to 13 lie strictly between the band lines at 8 and 14, so the function
        // information still reads and the failure is -9 from the data, not -2. The XOR inverts 15
        // modules whatever their value.
        for (int col = 9; col <= 13; ++col) mod[static_cast<std::size_t>(row * 23 + col)] ^= 1;
    }
    std::string text;
    EXPECT_EQ(Decode(mod, 23, 23, &text), -9);
}

TEST_F(HanXinMatrixFaults, TwentyTwoByteTextComesBackUnchanged)
{
    const synth::Modules m = hxtest::ZintHanXin(3, 1, 0, "-d ABCDEFGHIJKLMNOPQRSTUV");
    std::string text;
    ASSERT_EQ(DecodeHanXinModules(m.dark.data(), m.cols, m.rows, &text), 0);
    EXPECT_EQ(text, "ABCDEFGHIJKLMNOPQRSTUV");
}

}  // namespace
}  // namespace pyxora
