// Decoding of the QR data bit stream into the symbol's text.
//
// The corrected data codewords carry segments (numeric, alphanumeric, byte, Kanji, Chinese GB 2312),
// an optional structured-append header at the start and FNC1/ECI indicators. FNC1 and ECI are
// reported as symbology-identifier prefixes inside the text ("]Q2" .. "]Q6"). Bytes are kept in the
// symbol's own character set: Kanji become Shift JIS pairs and Chinese characters GB 2312 pairs.
#pragma once

#include <cstdint>

#include "qr/qr_status.h"

namespace pyxora {

// Structured-append fields of a symbol. A symbol without the header has present 0 and index 0.
struct QrAppendHeader {
    uint8_t parity = 0;
    int32_t present = 0;
    int32_t total = 0;  // 1..16
    int32_t index = 0;  // 0..15
};

// One segment as read from its header.
struct QrSegmentInfo {
    uint8_t mode = 0;           // indicator: 1 numeric, 2 alphanumeric, 4 byte, 8 Kanji, 13 Chinese
    uint8_t countBits = 0;      // width of the character count
    uint8_t groupBits = 0;      // bits of a full group: 10, 11, 8 or 13
    uint8_t lastGroupBits = 0;  // bits of a shorter last group: numeric 0/4/7, alphanumeric 0/6
    uint16_t count = 0;         // characters
    uint16_t groups = 0;        // full groups plus the shorter last one
    uint16_t totalBits = 0;     // header and data
    uint16_t dataStart = 0;     // bit position of the first data bit
};

// The n bits (1..8) at position as a number, first bit most significant; -1 when n is outside 1..8,
// the position is negative or the bits run past bitLength. Any non-zero byte is a 1 bit.
int ReadBits(const uint8_t* bits, int bitLength, int position, int n);

// Grows *text (malloc'd, may be NULL) by n bytes and keeps it NUL-terminated; *length counts the
// bytes without the NUL. 0 on success (nothing happens for n = 0), -4 out of memory (the old text
// stays), -5 bad arguments.
int AppendBytes(char** text, int* length, const uint8_t* bytes, int n);

// Segment decoders over 8 * dataCodewords bits. Each hands back a malloc'd buffer (NULL for an
// empty segment) and its length. 0, -4 out of memory, or kQrBadSegment for an invalid value.
int DecodeNumericSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out,
                         int* outLength);
int DecodeAlphanumericSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, bool fnc1,
                              uint8_t** out, int* outLength);
int DecodeByteSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, bool eci, bool fnc1,
                      uint8_t** out, int* outLength);
int DecodeKanjiSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out,
                       int* outLength);
int DecodeChineseSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out,
                         int* outLength);

// Decodes the bit array (one byte per bit, 8 * dataCodewords of them) of a symbol of the given
// version. On success returns 0, *text holds the malloc'd NUL-terminated text (NULL when the symbol
// holds no byte) and *length its length (length may be NULL). On failure returns the code with
// *text NULL; nothing partial is handed out. The header (may be NULL) is written as soon as it is
// read. -5 for a version outside 1..40, no bits, dataCodewords < 1, no text place or *text not NULL.
int QrDecodeSegments(int version, const uint8_t* bits, int dataCodewords, char** text, int* length,
                     QrAppendHeader* header);

}  // namespace pyxora
