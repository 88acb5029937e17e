// From a Han Xin module grid to codeword bits: the function map, unmasking, the row-major read of
// the data modules, deinterleaving, block correction and the data decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hanxin/hx_status.h"
#include "hanxin/hx_tables.h"

namespace pyxora {

inline constexpr uint8_t kHanXinDataModule = 255;  // function map value of a data module

// One symbol being decoded. The module grid is borrowed and unmasked in place.
struct HanXinSymbol {
    const HanXinVersionInfo* info = nullptr;
    int mask = 0;
    uint8_t* modules = nullptr;  // size * size, row after row, 1 dark, 0 light
    int size = 0;
    std::vector<uint8_t> bits;  // total codewords * 8 bits, one 0/1 byte each
    int data_bit_count = 0;     // after correction: data codewords * 8
    std::string text;           // the decoded bytes
};

// size * size bytes: kHanXinDataModule for a data module, 0 for a function module (finder
// regions, the four function-information bands and, from version 4, the alignment structure).
std::vector<uint8_t> BuildHanXinFunctionMap(const HanXinVersionInfo& info);

// Inverts every data module whose mask bit is 1 (mask 0..3; other masks leave the grid alone).
void UnmaskModules(const uint8_t* function_map, uint8_t* modules, int size, int mask);

// Function map, unmask, then the data modules row by row into `symbol.bits` (total codewords * 8).
// 0; -5 when the symbol does not match its version information; -2 when the data modules hold
// fewer bits than needed (the buffer is then zero-filled).
int ReadHanXinCodewords(HanXinSymbol& symbol);

// Undoes the interleaving of bit_count / 8 codewords: the codewords as read go to the positions
// 0, 13, 26, ..., then 1, 14, 27, ..., up to remainder 12.
void DeinterleaveCodewords(uint8_t* bits, int bit_count);

// Reads, deinterleaves and corrects the blocks (data codewords moved to the front), then decodes
// the data into `symbol.text`. 0, -2, -5, kHanXinUncorrectable or kHanXinBadSegment.
int DecodeHanXinSymbol(HanXinSymbol& symbol);

// DecodeHanXinSymbol with a failed allocation taken as -4; on success the text is moved to `text`.
int DecodeHanXinSymbolInto(HanXinSymbol& symbol, std::string* text);

// Small bit conversions: most significant bit first.
uint32_t BitsToNumber(const uint8_t* bits, int count);
void NumberToBits(uint32_t value, int count, uint8_t* bits);
void BitsToBytes(const uint8_t* bits, int count, uint8_t* bytes);  // count / 8 bytes

}  // namespace pyxora
