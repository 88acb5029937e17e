// Every version, level and mask through the module matrix decode, against zint's symbols.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_rs.h"
#include "hanxin/hx_tables.h"
#include "test_matrix_util.h"

namespace pyxora {
namespace {

// Text that needs several modes where the symbol has room for them.
std::string SweepText(int version, int level)
{
    const int room = HanXinVersionTable::Instance().Find(version, level)->data_codewords;
    std::string text = "V";
    text += std::to_string(version);
    text += "L";
    text += std::to_string(level);
    if (room >= 20) text += " 汉信码";
    if (room >= 30) text += " 0123456789";
    return text;
}

// Decodes the zint matrix and checks that every block was read without a single error, so the
// function map, the mask and the interleave are right, not merely within the code's reach.
void ExpectCleanDecode(const synth::Modules& m, int version, int level, int mask, const std::string& expect)
{
    SCOPED_TRACE("version " + std::to_string(version) + " level " + std::to_string(level) + " mask " +
                 std::to_string(mask));
    ASSERT_EQ(m.cols, 21 + 2 * version);
    ASSERT_EQ(m.rows, m.cols);
    std::string text;
    ASSERT_EQ(DecodeHanXinModules(m.dark.data(), m.cols, m.rows, &text), 0);
    EXPECT_EQ(text, expect);

    const HanXinVersionInfo* info = HanXinVersionTable::Instance().Find(version, level);
    ASSERT_NE(info, nullptr);
    std::vector<uint8_t> copy = m.dark;
    HanXinSymbol symbol;
    symbol.info = info;
    symbol.mask = mask;
    symbol.modules = copy.data();
    symbol.size = m.cols;
    ASSERT_EQ(ReadHanXinCodewords(symbol), 0);
    DeinterleaveCodewords(symbol.bits.data(), info->total_codewords * 8);
    std::size_t at = 0;
    for (std::size_t b = 0; b < info->blocks.size(); ++b) {
        const HanXinBlock& blk = info->blocks[b];
        std::vector<uint8_t> block(symbol.bits.begin() + static_cast<std::ptrdiff_t>(at),
                                   symbol.bits.begin() + static_cast<std::ptrdiff_t>(at + blk.total * 8));
        const std::vector<uint8_t> before = block;
        ASSERT_TRUE(HanXinDataRs().correct(block.data(), blk.total * 8, (blk.total - blk.data) * 8)) << "block " << b;
        EXPECT_EQ(block, before) << "block " << b << " needed correction";
        at += static_cast<std::size_t>(blk.total) * 8;
    }
}

TEST(HanXinMatrixSweep, EveryVersionAndLevelDecodesCleanly)
{
    for (int version = 1; version <= 84; ++version) {
        for (int level = 0; level < 4; ++level) {
            const std::string text = SweepText(version, level);
            const int mask = (version + level) % 4;
            const synth::Modules m = hxtest::ZintHanXin(version, level + 1, mask, "-d " + hxtest::ShellQuote(text));
            ExpectCleanDecode(m, version, level, mask, hxtest::ToGb18030(text));
        }
    }
}

TEST(HanXinMatrixSweep, EveryMaskDecodesCleanly)
{
    for (int version : {1, 4, 11, 23, 40, 84}) {
        for (int mask = 0; mask < 4; ++mask) {
            const std::string text = SweepText(version, 2);
            const synth::Modules m = hxtest::ZintHanXin(version, 3, mask, "-d " + hxtest::ShellQuote(text));
            ExpectCleanDecode(m, version, 2, mask, hxtest::ToGb18030(text));
        }
    }
}

}  // namespace
}  // namespace pyxora
