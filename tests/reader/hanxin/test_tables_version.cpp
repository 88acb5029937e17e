// The version table, the function map, unmasking and the interleave order.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_tables.h"

namespace pyxora {
namespace {

TEST(HanXinVersionTable, InvariantsOfEveryRecord)
{
    const auto& records = HanXinVersionTable::Instance().records();
    ASSERT_EQ(records.size(), 336u);
    int max_block = 0, max_t = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HanXinVersionInfo& rec = records[i];
        SCOPED_TRACE("version " + std::to_string(rec.version) + " level " + std::to_string(rec.level));
        // Records run by version, then level: index 7 is version 2, level 3.
        EXPECT_EQ(rec.version, static_cast<int>(i / 4) + 1);
        EXPECT_EQ(rec.level, static_cast<int>(i % 4));
        EXPECT_EQ(rec.size, 21 + 2 * rec.version);
        EXPECT_EQ(rec.total_codewords, records[i - i % 4].total_codewords) << "levels of a version differ in total";
        ASSERT_EQ(rec.block_count, static_cast<int>(rec.blocks.size()));
        ASSERT_GT(rec.block_count, 0);
        int total = 0, data = 0;
        for (const HanXinBlock& b : rec.blocks) {
            EXPECT_EQ(b.total - b.data, 2 * b.t);
            total += b.total;
            data += b.data;
            max_block = std::max(max_block, b.total);
            max_t = std::max(max_t, b.t);
        }
        EXPECT_EQ(total, rec.total_codewords);
        EXPECT_EQ(data, rec.data_codewords);
        if (rec.version <= 3) {
            EXPECT_EQ(rec.r, rec.size);
            EXPECT_EQ(rec.k, 0);
            EXPECT_EQ(rec.m, 0);
        } else {
            // Stops on zero, since the next line divides by k. Version 10 fits with one step: 21 +
            // 1 * 20 = 41.
            ASSERT_GT(rec.k, 0);
            EXPECT_EQ((rec.size - rec.r) % rec.k, 0);
            EXPECT_EQ(rec.r + rec.m * rec.k, rec.size);
        }
        // The data modules hold every codeword, with fewer than 8 modules to spare.
        const std::vector<uint8_t> map = BuildHanXinFunctionMap(rec);
        // Version 1 has 205 data modules for 25 codewords, which is 200 bits with 5 to spare.
        // Eight or more to spare would leave room for another codeword.
        const long data_modules = std::count(map.begin(), map.end(), kHanXinDataModule);
        EXPECT_GE(data_modules, 8L * rec.total_codewords);
        EXPECT_LT(data_modules, 8L * rec.total_codewords + 8);
    }
    // The largest values over the whole table, which catch an edit that keeps the sums above
    // consistent.
    EXPECT_EQ(max_block, 187);
    EXPECT_EQ(max_t, 16);
}

TEST(HanXinVersionTable, TellingRows)
{
    struct Row {
        int version, level, n, r, k, m, total, data;
        std::vector<HanXinBlock> blocks;
    };
    // The last row lists no blocks, so the block loop checks none for it; the blocks of version 84
    // are sampled below at level 0.
    const Row rows[] = {
        {1, 0, 23, 23, 0, 0, 25, 21, {{25, 21, 2}}},
        {5, 3, 31, 15, 16, 1, 69, 27, {{34, 14, 10}, {35, 13, 11}}},
        {10, 2, 41, 21, 20, 1, 155, 83, {{51, 27, 12}, {51, 27, 12}, {53, 29, 12}}},
        {84, 3, 189, 19, 17, 10, 3886, 1554, {}},
    };
    for (const Row& row : rows) {
        const auto info = LookupVersionInfo(row.version, row.level);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->size, row.n);
        EXPECT_EQ(info->r, row.r);
        EXPECT_EQ(info->k, row.k);
        EXPECT_EQ(info->m, row.m);
        EXPECT_EQ(info->total_codewords, row.total);
        EXPECT_EQ(info->data_codewords, row.data);
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            ASSERT_LT(b, info->blocks.size());
            EXPECT_EQ(info->blocks[b].total, row.blocks[b].total);
            EXPECT_EQ(info->blocks[b].data, row.blocks[b].data);
            EXPECT_EQ(info->blocks[b].t, row.blocks[b].t);
        }
    }
    const auto v84 = LookupVersionInfo(84, 0);
    ASSERT_TRUE(v84.has_value());
    EXPECT_EQ(v84->data_codewords, 3264);
    // Thirty blocks of 125 codewords with 105 data, and one of 136 with 114, account for the sums:
    // 3750 + 136 = 3886 in total and 3150 + 114 = 3264 data.
    ASSERT_EQ(v84->block_count, 31);
    EXPECT_EQ(v84->blocks[0].total, 125);
    EXPECT_EQ(v84->blocks[29].data, 105);
    EXPECT_EQ(v84->blocks[30].total, 136);
    EXPECT_EQ(v84->blocks[30].data, 114);
}

TEST(HanXinVersionTable, OutOfRangeIsABadArgument)
{
    // Each pair is one step outside a limit of version or level, with the other value in range.
    for (const auto& [version, level] : std::vector<std::pair<int, int>>{{85, 0}, {1, 4}, {0, 0}, {1, -1}}) {
        const char* failure = nullptr;
        EXPECT_FALSE(LookupVersionInfo(version, level, &failure).has_value());
        EXPECT_STREQ(failure, "bad argument.");
    }
}

TEST(HanXinCodewords, DeinterleaveOrderFor25Codewords)
{
    std::vector<uint8_t> bits(25 * 8);
    // Each codeword holds its own reading position, so after the shuffle its value tells where it
    // came from.
    for (int s = 0; s < 25; ++s) NumberToBits(static_cast<uint32_t>(s), 8, bits.data() + s * 8);
    DeinterleaveCodewords(bits.data(), 25 * 8);
    // The codeword read s-th is the one now at position order[s].
    const int order[25] = {0, 13, 1, 14, 2, 15, 3, 16, 4, 17, 5, 18, 6, 19, 7, 20, 8, 21, 9, 22, 10, 23, 11, 24, 12};
    // Even s lands at s / 2 and odd s at 13 + (s - 1) / 2, so codeword 3 goes to position 14, bits
    // 112 to 119. The count is odd, so the first half has 13 codewords and the second 12.
    for (int s = 0; s < 25; ++s) EXPECT_EQ(BitsToNumber(bits.data() + order[s] * 8, 8), static_cast<uint32_t>(s));
}

TEST(HanXinCodewords, MaskSpotCells)
{
    const int n = 23;
    const std::vector<uint8_t> all_data(n * n, kHanXinDataModule);
    // (row, column) and the mask bit worked out by hand with i = row + 1, j = column + 1.
    const struct {
        // The mask 1 cells fit a flip where i + j is even: row 4, column 6 gives 5 + 7 = 12 and a
        // 1; row 0, column 1 gives 3 and a 0.
        int mask, row, col, flipped;
    } cells[] = {
        {1, 0, 0, 1}, {1, 0, 1, 0}, {1, 4, 6, 1}, {2, 0, 0, 0}, {2, 0, 1, 1}, {2, 2, 2, 1},
        {2, 1, 0, 0}, {3, 0, 0, 1}, {3, 1, 2, 0}, {3, 2, 4, 0}, {3, 4, 1, 0}, {3, 3, 3, 1},
    };
    for (const auto& c : cells) {
        // From all zeros a flipped module reads 1, so the grid shows the mask itself.
        std::vector<uint8_t> modules(n * n, 0);
        UnmaskModules(all_data.data(), modules.data(), n, c.mask);
        EXPECT_EQ(modules[c.row * n + c.col], c.flipped) << "mask " << c.mask << " at " << c.row << "," << c.col;
    }
    // Function modules are never touched.
    {
        // With no data module in the map, even mask 1, which flips the corner above, must change
        // nothing.
        std::vector<uint8_t> map(n * n, 0);
        std::vector<uint8_t> modules(n * n, 0);
        UnmaskModules(map.data(), modules.data(), n, 1);
        EXPECT_EQ(std::count(modules.begin(), modules.end(), 1), 0);
    }
    std::vector<uint8_t> modules(n * n, 1);
    UnmaskModules(all_data.data(), modules.data(), n, 0);
    EXPECT_EQ(std::count(modules.begin(), modules.end(), 1), n * n);
}

}  // namespace
}  // namespace pyxora

namespace pyxora {
namespace {

TEST(HanXinCodewords, TooFewDataModulesFailWithAZeroedBuffer)
{
    // A copy, so the changed total does not reach the table's record.
    HanXinVersionInfo info = *LookupVersionInfo(1, 0);
    info.total_codewords = 61;  // 488 bits; version 1 has 205 data modules
    std::vector<uint8_t> modules(23 * 23, 1);
    HanXinSymbol symbol;
    symbol.info = &info;
    symbol.modules = modules.data();
    symbol.size = 23;
    EXPECT_EQ(ReadHanXinCodewords(symbol), -2);
    // The buffer has the full 61 * 8 bits even on failure. The modules are all 1, so a bit copied
    // before the shortage was noticed would show up among the zeros.
    ASSERT_EQ(symbol.bits.size(), 488u);
    EXPECT_EQ(std::count(symbol.bits.begin(), symbol.bits.end(), 0), 488);

    symbol.size = 25;  // not the version's size
    // The total is still 61, yet the code is now -5, so the size must be checked first. The
    // modules hold 23 * 23 = 529 cells, and reading them as 25 by 25 would need 625.
    EXPECT_EQ(ReadHanXinCodewords(symbol), -5);
}

}  // namespace
}  // namespace pyxora
