// From a sampled QR module matrix to the symbol's text: format information, function patterns,
// data mask, codeword placement, block interleaving and Reed-Solomon correction, then the segment
// decoder.
#pragma once

#include <cstdint>
#include <string>

#include "decode/module_matrix.h"
#include "qr/qr_segments.h"
#include "qr/qr_tables.h"

namespace pyxora {

// Decodes the square matrix of a symbol of this version (n = 4 * version + 17 modules a side, one
// byte per module, row after row, 1 dark, 0 light). The matrix is unmasked in place, so a caller
// that may try again passes a copy. On success returns 0 and *text holds the text (empty for a
// symbol without data); header (may be NULL) receives the structured-append fields. On failure
// *text is left empty and the code is returned: -5 bad arguments (no matrix or text place, version
// outside 1..40), -4 out of memory, kQrBadModule for a module value other than 0 or 1,
// kQrFormatUnreadable, kQrUncorrectable, or a code of the segment decoder.
int QrDecodeBitstream(uint8_t* matrix, int version, std::string* text, QrAppendHeader* header);

// Decodes a ModuleMatrix record (the caller's modules are not changed). -3 for no record or no text
// place, -6 for a wrong tag, -5 for a symbology id other than 32 or 34, a shape that is not a QR
// symbol (square, 21..177 modules, (width - 17) divisible by 4) or no modules; else the result of
// QrDecodeBitstream for version (width - 17) / 4.
int QrDecodeMatrix(const ModuleMatrix* matrix, std::string* text, QrAppendHeader* header);

// ---- The steps, in the order the decoder runs them ------------------------------------------------

struct QrFormatInfo {
    int level = 0;     // 0 L, 1 M, 2 Q, 3 H
    int mask = 0;      // 0..7
    int copy = 0;      // 1 or 2: the copy that was used
    int distance = 0;  // bits corrected in that copy
    int word = 0;      // corrected 15-bit word, mask 0x5412 removed
};
// Reads both format copies of an n x n matrix and keeps the one nearer to a valid word (ties to
// the first). 0, -5 for n outside 21..177 or no matrix, kQrFormatUnreadable.
int ReadFormatInformation(const uint8_t* matrix, int n, QrFormatInfo* info);

// Marks every function module (finders and separators, timing, alignment, format and version
// areas, the dark module) with 1 in the n x n map. 0, or -5 when n is not 4 * version + 17 or
// there are too many centres.
int BuildFunctionMap(int version, int n, const QrCentre* centres, int centreCount, uint8_t* map);

// XORs every module that is not a function module with the data mask's pattern.
void Unmask(uint8_t* matrix, const uint8_t* functionMap, int n, int mask);

// Reads count codewords in placement order; the remainder bits after them are skipped.
// 0, or kQrBadModule when a module is not 0 or 1 or the data area does not match count.
int ReadCodewords(const uint8_t* matrix, const uint8_t* functionMap, int n, uint8_t* codewords, int count);

// Splits the interleaved codewords into the data codewords of all blocks (block after block) and
// their error-correction codewords (e per block, block after block).
void Deinterleave(const uint8_t* codewords, const QrBlockShape& shape, uint8_t* data, uint8_t* ec);

// Spreads count codewords into 8 * count bits, one byte per bit, most significant bit first.
void BytesToBits(const uint8_t* bytes, int count, uint8_t* bits);

// Corrects the data codewords of every block in place, at most maxErrors codewords per block.
// 0, or kQrUncorrectable.
int CorrectBlocks(uint8_t* data, const uint8_t* ec, const QrBlockShape& shape, int maxErrors);

}  // namespace pyxora
