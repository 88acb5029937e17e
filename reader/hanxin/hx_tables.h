// Han Xin version table: symbol size, alignment parameters and Reed-Solomon block structure for
// every version (1..84) and error-correction level (0..3).
#pragma once

#include <optional>
#include <vector>

namespace pyxora {

// Failure text of a lookup outside the table.
inline constexpr char kHanXinBadArgument[] = "bad argument.";

inline constexpr int kHanXinVersionCount = 84;
inline constexpr int kHanXinLevelCount = 4;

struct HanXinBlock {
    int total = 0;  // codewords
    int data = 0;   // data codewords
    int t = 0;      // correctable errors, (total - data) / 2
};

struct HanXinVersionInfo {
    int version = 0;          // 1..84
    int level = 0;            // 0..3
    int total_codewords = 0;  // sum over the blocks
    int data_codewords = 0;   // sum over the blocks
    int block_count = 0;
    int size = 0;  // n = 21 + 2 * version modules per side
    int r = 0;     // alignment: m full blocks of k modules and one of r modules, n = r + m * k
    int k = 0;
    int m = 0;
    std::vector<HanXinBlock> blocks;  // block_count entries, in interleave order
};

// The 336 records, version 1 level 0 first; record (version - 1) * 4 + level. Built once (thread-
// safely, on first use) from the tables compiled into the library.
class HanXinVersionTable {
public:
    static const HanXinVersionTable& Instance();
    virtual ~HanXinVersionTable() = default;

    int version_count() const { return kHanXinVersionCount; }
    const std::vector<HanXinVersionInfo>& records() const { return records_; }
    // Null when version or level is out of range.
    const HanXinVersionInfo* Find(int version, int level) const;

private:
    HanXinVersionTable();
    std::vector<HanXinVersionInfo> records_;
};

// A copy of the record of (version, level), or nothing with `*failure` = kHanXinBadArgument when
// the version is outside 1..84 or the level outside 0..3.
std::optional<HanXinVersionInfo> LookupVersionInfo(int version, int level, const char** failure = nullptr);

}  // namespace pyxora
