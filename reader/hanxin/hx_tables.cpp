/*
 * Builds the version table in three passes and answers lookups from it. The first pass numbers the
 * records and sets their sizes, the second adds the Reed-Solomon blocks, and the third fills in
 * the alignment values, which need the sizes to be there already. Lookups share the single
 * instance and check their arguments before indexing.
 */
#include "hanxin/hx_tables.h"

#include <cstddef>

#include "hanxin/hx_table_data.h"

namespace pyxora {

HanXinVersionTable::HanXinVersionTable()
{
    records_.resize(static_cast<std::size_t>(kHanXinVersionCount * kHanXinLevelCount));
    for (int v = 1; v <= kHanXinVersionCount; ++v) {
        for (int l = 0; l < kHanXinLevelCount; ++l) {
            // Version 3, level 2 lands at (3 - 1) * 4 + 2 = 10, with size 21 + 2 * 3 = 27.
            HanXinVersionInfo& rec = records_[static_cast<std::size_t>((v - 1) * kHanXinLevelCount + l)];
            rec.version = v;
            rec.level = l;
            rec.size = 21 + 2 * v;
        }
    }
    for (int i = 0; i < kHanXinBlockGroupCount; ++i) {
        const HanXinBlockGroupRow& g = kHanXinBlockGroups[i];
        if (g.version < 1 || g.version > kHanXinVersionCount || g.level < 0 || g.level >= kHanXinLevelCount) continue;
        HanXinVersionInfo& rec = records_[static_cast<std::size_t>((g.version - 1) * kHanXinLevelCount + g.level)];
        // Several rows may name the same version and level; their blocks are appended in row
        // order, which therefore fixes the interleave order.
        for (int b = 0; b < g.blocks; ++b) {
            rec.blocks.push_back(HanXinBlock{g.total, g.data, g.t});
            rec.total_codewords += g.total;
            rec.data_codewords += g.data;
        }
        rec.block_count += g.blocks;
    }
    for (int i = 0; i < kHanXinAlignmentRowCount; ++i) {
        const HanXinAlignmentRow& a = kHanXinAlignmentRows[i];
        if (a.version < 1 || a.version > kHanXinVersionCount) continue;
        for (int l = 0; l < kHanXinLevelCount; ++l) {
            HanXinVersionInfo& rec = records_[static_cast<std::size_t>((a.version - 1) * kHanXinLevelCount + l)];
            rec.r = a.r;
            rec.k = a.k;
            // Derived from the size, not taken from the row: size 41 with r = 11 and k = 15 would
            // give m = 2. A zero k means no division and m = 0.
            rec.m = a.k != 0 ? (rec.size - a.r) / a.k : 0;
        }
    }
}

const HanXinVersionTable& HanXinVersionTable::Instance()
{
    static const HanXinVersionTable table;
    return table;
}

// The pointer stays valid as long as the table, since records_ does not change after construction.
const HanXinVersionInfo* HanXinVersionTable::Find(int version, int level) const
{
    if (version < 1 || version > kHanXinVersionCount || level < 0 || level >= kHanXinLevelCount) return nullptr;
    return &records_[static_cast<std::size_t>((version - 1) * kHanXinLevelCount + level)];
}

std::optional<HanXinVersionInfo> LookupVersionInfo(int version, int level, const char** failure)
{
    const HanXinVersionInfo* rec = HanXinVersionTable::Instance().Find(version, level);
    if (rec == nullptr) {
        if (failure != nullptr) *failure = kHanXinBadArgument;
        return std::nullopt;
    }
    return *rec;
}

}  // namespace pyxora
