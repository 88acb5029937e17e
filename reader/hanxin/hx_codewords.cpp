/*
 * Turns a sampled Han Xin module grid into text. DecodeHanXinSymbolInto wraps DecodeHanXinSymbol,
 * which builds the function map, unmasks the grid, reads the data modules, deinterleaves, corrects
 * each block and hands the gathered data bits to the segment decoder. The steps share one
 * HanXinSymbol and rewrite its grid and bit buffer in place, so their order is fixed and a sampled
 * grid can go through only once. Bits are held one per byte, most significant first.
 */
#include "hanxin/hx_codewords.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "hanxin/hx_rs.h"
#include "hanxin/hx_segments.h"

namespace pyxora {

namespace {

class FunctionMapper {
public:
    FunctionMapper(std::vector<uint8_t>& map, int n) : map_(map), n_(n) {}
    void Mark(int row, int col)
    {
        // Positions off the grid are dropped and repeated marks do no harm, so the shapes below
        // may overlap.
        if (row >= 0 && row < n_ && col >= 0 && col < n_) map_[static_cast<std::size_t>(row) * n_ + col] = 0;
    }

private:
    std::vector<uint8_t>& map_;
    int n_;
};

// The alignment structure of versions 4 and up. Grid lines run at the rows k*i (i = 1..m) and the
// columns (j-1)*k + r - 1 (j = 1..m), plus the symbol's edges. Between two neighbouring lines, a
// segment of a grid line is drawn when the parity of its cell allows it, so the lines form
// staircases; each drawn segment is a dark line with a light line below it (horizontal) or to its
// left (vertical), except on the bottom and left edges. The two edge segments at the upper-right
// finder are left out. Where a grid line meets an edge without a segment along that edge, a small
// mark (one dark module in the edge, light around it) shows its place.
void MarkAlignment(FunctionMapper& f, int n, int r, int k, int m)
{
    std::vector<int> rows(static_cast<std::size_t>(m) + 2);
    std::vector<int> cols(static_cast<std::size_t>(m) + 2);
    rows[0] = 0;
    cols[0] = 0;
    for (int i = 1; i <= m; ++i) {
        rows[static_cast<std::size_t>(i)] = k * i;
        cols[static_cast<std::size_t>(i)] = (i - 1) * k + r - 1;
    }
    rows[static_cast<std::size_t>(m) + 1] = n - 1;
    cols[static_cast<std::size_t>(m) + 1] = n - 1;
    auto row_at = [&](int i) { return rows[static_cast<std::size_t>(i)]; };
    auto col_at = [&](int j) { return cols[static_cast<std::size_t>(j)]; };

    for (int i = 0; i <= m + 1; ++i) {
        for (int j = 0; j <= m; ++j) {
            // Horizontal segments take the even cells, vertical ones the odd. With m = 1 that
            // draws the left edge down to row k, row k across to the inner column, that column
            // down to the bottom, and the bottom edge on to the right.
            if ((i + j + m) % 2 != 0 || (i == 0 && j == m)) continue;
            for (int x = col_at(j); x <= col_at(j + 1); ++x) {
                f.Mark(row_at(i), x);
                if (i <= m) f.Mark(row_at(i) + 1, x);
            }
            // The vertical segment from above ends on this row, so the light corner diagonally
            // below the join needs its own mark.
            if (i <= m && j >= 1) f.Mark(row_at(i) + 1, col_at(j) - 1);
        }
    }
    for (int j = 0; j <= m + 1; ++j) {
        for (int i = 0; i <= m; ++i) {
            if ((i + j + m) % 2 != 1 || (i == 0 && j == m + 1)) continue;
            for (int y = row_at(i); y <= row_at(i + 1); ++y) {
                f.Mark(y, col_at(j));
                if (j >= 1) f.Mark(y, col_at(j) - 1);
            }
        }
    }
    for (int j = 1; j <= m; ++j) {
        const int c = col_at(j);
        const bool top = (j + m) % 2 == 0;         // no vertical segment from the top edge
        const bool bottom = (j + 2 * m) % 2 == 0;  // none reaching the bottom edge
        for (int x = c - 1; x <= c + 1; ++x) {
            if (top) {
                f.Mark(0, x);
                f.Mark(1, x);
            }
            if (bottom) {
                f.Mark(n - 1, x);
                f.Mark(n - 2, x);
            }
        }
    }
    for (int i = 1; i <= m; ++i) {
        const int y0 = row_at(i);
        // A horizontal segment leaves the left edge when i + m is even and reaches the right edge
        // when i + 2 * m is even; the odd cases get the small marks.
        const bool left = (i + m) % 2 == 1;
        const bool right = (i + 2 * m) % 2 == 1;
        for (int y = y0 - 1; y <= y0 + 1; ++y) {
            if (left) {
                f.Mark(y, 0);
                f.Mark(y, 1);
            }
            if (right) {
                f.Mark(y, n - 1);
                f.Mark(y, n - 2);
            }
        }
    }
}

}  // namespace

std::vector<uint8_t> BuildHanXinFunctionMap(const HanXinVersionInfo& info)
{
    const int n = info.size;
    if (n <= 0) return {};
    std::vector<uint8_t> map(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kHanXinDataModule);
    FunctionMapper f(map, n);
    if (info.m > 0 && info.k > 0) MarkAlignment(f, n, info.r, info.k, info.m);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            f.Mark(y, x);
            f.Mark(y, n - 1 - x);
            f.Mark(n - 1 - y, x);
            f.Mark(n - 1 - y, n - 1 - x);
        }
    }
    // Each band is an L of 17 modules around its corner square, the bend marked by both arms. In a
    // grid of 23, band B takes column 14 in rows 0 to 8 and row 8 in columns 14 to 22.
    for (int i = 0; i < 9; ++i) {
        f.Mark(8, i);  // band A
        f.Mark(i, 8);
        f.Mark(i, n - 9);  // band B
        f.Mark(8, n - 1 - i);
        f.Mark(n - 1 - i, 8);  // band C
        f.Mark(n - 9, i);
        f.Mark(n - 9, n - 1 - i);  // band D
        f.Mark(n - 1 - i, n - 9);
    }
    return map;
}

void UnmaskModules(const uint8_t* function_map, uint8_t* modules, int size, int mask)
{
    if (function_map == nullptr || modules == nullptr || size <= 0 || mask < 1 || mask > 3) return;
    for (int y = 0; y < size; ++y) {
        // The mask formulas count rows and columns from 1, which also keeps j % i and i % j from
        // dividing by zero. Row 0, column 10 gives 1 + 11 = 12, which is even, so mask 1 flips it.
        const int i = y + 1;
        for (int x = 0; x < size; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
            if (function_map[at] != kHanXinDataModule) continue;
            const int j = x + 1;
            bool flip = false;
            switch (mask) {
            case 1:
                flip = (i + j) % 2 == 0;
                break;
            case 2:
                flip = ((i + j) % 3 + j % 3) % 2 == 0;
                break;
            default:
                flip = (j % i + i % j + i % 3 + j % 3) % 2 == 0;
                break;
            }
            // Flipping twice would bring the mask back, so this must run once per sampling. A
            // value other than 1 counts as light.
            modules[at] = static_cast<uint8_t>((modules[at] == 1) != flip ? 1 : 0);
        }
    }
}

int ReadHanXinCodewords(HanXinSymbol& symbol)
{
    const HanXinVersionInfo* info = symbol.info;
    if (info == nullptr || symbol.modules == nullptr || symbol.size != info->size || info->size <= 0) return -5;
    const std::vector<uint8_t> map = BuildHanXinFunctionMap(*info);
    UnmaskModules(map.data(), symbol.modules, symbol.size, symbol.mask);
    const std::size_t need = static_cast<std::size_t>(info->total_codewords) * 8;
    symbol.bits.assign(need, 0);
    std::size_t got = 0;
    for (std::size_t at = 0; at < map.size() && got < need; ++at) {
        if (map[at] == kHanXinDataModule) symbol.bits[got++] = symbol.modules[at] == 1 ? 1 : 0;
    }
    if (got < need) {
        std::fill(symbol.bits.begin(), symbol.bits.end(), uint8_t{0});
        return -2;
    }
    return 0;
}

void DeinterleaveCodewords(uint8_t* bits, int bit_count)
{
    if (bits == nullptr || bit_count < 16) return;
    const int c = bit_count / 8;
    // Writes can land on codewords not yet read, so the source has to be a copy.
    std::vector<uint8_t> read(bits, bits + static_cast<std::size_t>(c) * 8);
    int s = 0;
    for (int rem = 0; rem < 13 && rem < c; ++rem) {
        // With 30 codewords, remainder 0 puts read codewords 0, 1 and 2 at 0, 13 and 26; remainder
        // 1 puts 3, 4 and 5 at 1, 14 and 27.
        for (int pos = rem; pos < c; pos += 13, ++s) {
            std::copy_n(read.begin() + static_cast<std::ptrdiff_t>(s) * 8, 8,
                        bits + static_cast<std::ptrdiff_t>(pos) * 8);
        }
    }
}

int DecodeHanXinSymbol(HanXinSymbol& symbol)
{
    const int rc = ReadHanXinCodewords(symbol);
    if (rc != 0) return rc;
    const HanXinVersionInfo& info = *symbol.info;
    DeinterleaveCodewords(symbol.bits.data(), info.total_codewords * 8);
    const ReedSolomonDecoder& rs = HanXinDataRs();
    std::size_t block_start = 0;
    std::size_t data_end = 0;
    for (const HanXinBlock& b : info.blocks) {
        const std::size_t total_bits = static_cast<std::size_t>(b.total) * 8;
        if (block_start + total_bits > symbol.bits.size()) return -5;
        uint8_t* block = symbol.bits.data() + block_start;
        if (!rs.correct(block, b.total * 8, (b.total - b.data) * 8)) return kHanXinUncorrectable;
        const std::size_t data_bits = static_cast<std::size_t>(b.data) * 8;
        // Closes the gap left by the check codewords: if the first block holds 21 data codewords
        // of 25, the second starts at bit 200 and moves to bit 168. While data stays within total,
        // the target cannot pass the source, so no later block is overwritten.
        std::copy(block, block + data_bits, symbol.bits.data() + data_end);  // moves toward the front
        data_end += data_bits;
        block_start += total_bits;
    }
    symbol.data_bit_count = static_cast<int>(data_end);
    return DecodeHanXinSegments(symbol.bits.data(), symbol.data_bit_count, &symbol.text);
}

uint32_t BitsToNumber(const uint8_t* bits, int count)
{
    uint32_t v = 0;
    // Only the lowest bit of each byte counts: 1, 0, 1, 1 gives 11. Past 32 bits the earliest ones
    // are shifted out.
    for (int i = 0; i < count; ++i) v = (v << 1) | (bits[i] & 1u);
    return v;
}

void NumberToBits(uint32_t value, int count, uint8_t* bits)
{
    // The count must not exceed 32, since a longer shift is undefined. Value 5 in 4 bits gives 0,
    // 1, 0, 1.
    for (int i = 0; i < count; ++i) bits[i] = static_cast<uint8_t>((value >> (count - 1 - i)) & 1u);
}

void BitsToBytes(const uint8_t* bits, int count, uint8_t* bytes)
{
    // A tail shorter than 8 bits is dropped, so 20 bits give 2 bytes.
    for (int b = 0; b < count / 8; ++b) bytes[b] = static_cast<uint8_t>(BitsToNumber(bits + b * 8, 8));
}

int DecodeHanXinSymbolInto(HanXinSymbol& symbol, std::string* text)
{
    int code = -2;
    try {
        code = DecodeHanXinSymbol(symbol);
    } catch (const std::bad_alloc&) {
        return -4;
    }
    // On failure the caller's text stays untouched.
    if (code == 0) *text = std::move(symbol.text);
    return code;
}

}  // namespace pyxora
