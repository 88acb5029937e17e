/*
 * Walks a symbol's data bits from front to back and collects the decoded characters in one growing
 * buffer. QrDecodeSegments takes off an append header, then alternates SegmentReader::Prefixes and
 * SegmentReader::Segment, which share a bit position, until a terminator or a tail too short for a
 * segment. Segment turns a segment header into a QrSegmentInfo, checks that the data fits, and
 * calls the decoder of the mode. The five decoders differ in their group widths and in the lambda
 * they pass to DecodeGroups, which does the reading, bounds checks and cleanup. The eci and fnc1
 * flags set by Prefixes carry over to later segments, so the order of the calls matters.
 */
#include "qr/qr_segments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qr/qr_tables.h"

namespace pyxora {
namespace {

// Positions and totals are kept in 16 bits, which bounds the bit array.
constexpr int kMaxDataCodewords = 8191;

// A character's index is its code value: 'A' is 10, the space 36 and ':' 44. The 46th element is
// the terminating NUL, so values must stay below 45.
constexpr char kAlphanumeric[46] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr uint8_t kGroupSeparator = 0x1D;

// Up to 16 bits, read as a high part and a low byte.
int ReadWide(const uint8_t* bits, int bitLength, int position, int n)
{
    // ReadBits takes at most 8 bits, so wider groups are split: 13 bits become 5 high bits and 8
    // low ones. A failure of either half has to be caught before the halves are joined, or -1
    // would be mixed into the value.
    if (n <= 8) return ReadBits(bits, bitLength, position, n);
    const int high = ReadBits(bits, bitLength, position, n - 8);
    const int low = ReadBits(bits, bitLength, position + n - 8, 8);
    if (high < 0 || low < 0) return -1;
    return (high << 8) | low;
}

// The count field widens with the version: a numeric count takes 10 bits in version 9, 12 in
// version 10 and 14 in version 27. Kanji (8) and Chinese (13) both reach the default branch.
int CountBits(int mode, int version)
{
    const int range = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static constexpr int kNumeric[3] = {10, 12, 14};
    static constexpr int kAlnum[3] = {9, 11, 13};
    static constexpr int kByte[3] = {8, 16, 16};
    static constexpr int kDoubleByte[3] = {8, 10, 12};  // Kanji and Chinese
    switch (mode) {
    case 1:
        return kNumeric[range];
    case 2:
        return kAlnum[range];
    case 4:
        return kByte[range];
    default:
        return kDoubleByte[range];
    }
}

// With FNC1 in effect "%%" stands for "%" and any other "%" for the group separator. In place;
// returns the new length.
int RewritePercent(uint8_t* s, int length)
{
    int w = 0;
    // Pairs are taken from the left, so "A%%B%C" becomes "A%B", the separator, "C", and "%%%"
    // becomes "%" and a separator. The write index never passes the read index, which is what
    // makes the in-place rewrite work.
    for (int r = 0; r < length; ++r) {
        if (s[r] != '%') {
            s[w++] = s[r];
        } else if (r + 1 < length && s[r + 1] == '%') {
            s[w++] = '%';
            ++r;
        } else {
            s[w++] = kGroupSeparator;
        }
    }
    return w;
}

// malloc(0) may return null, which DecodeGroups would take for lack of memory; an empty segment
// therefore asks for one byte.
uint8_t* NewBuffer(int size)
{
    return static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
}

// Hands a finished segment buffer out, or frees it when empty.
int Finish(uint8_t* buf, int length, uint8_t** out, int* outLength)
{
    // AppendBytes accepts a null pointer with length 0, so an empty segment needs no special case
    // in the caller.
    if (length == 0) {
        std::free(buf);
        buf = nullptr;
    }
    *out = buf;
    *outLength = length;
    return 0;
}

// The shared error exit of DecodeGroups once its arguments are checked. It leaves null and 0 in
// the outputs, so the caller has nothing to free; a null buf is fine because free ignores it.
int Fail(uint8_t* buf, int code, uint8_t** out, int* outLength)
{
    std::free(buf);
    *out = nullptr;
    *outLength = 0;
    return code;
}

// When this fails the outputs are left untouched, since the output pointers themselves may be the
// null ones.
bool SegmentArgs(const uint8_t* bits, int dataCodewords, uint8_t** out, int* outLength)
{
    return bits != nullptr && dataCodewords >= 1 && dataCodewords <= kMaxDataCodewords && out != nullptr &&
           outLength != nullptr;
}

// The prefix of an ECI and FNC1 combination.
int FormatPrefix(char* buf, size_t size, const char* id, int appIndicator, long eci, bool spaced)
{
    // A negative eci or appIndicator means that part is absent. The indicator is padded to three
    // places and the ECI value to six digits: "]Q6" with indicator 7 and ECI 26 gives "]Q6
    // 7\000026".
    if (eci < 0) {
        return std::snprintf(buf, size, spaced ? "%s%3d " : "%s%3d", id, appIndicator);
    }
    if (appIndicator < 0) return std::snprintf(buf, size, "%s\\%06ld", id, eci);
    return std::snprintf(buf, size, "%s%3d\\%06ld", id, appIndicator, eci);
}

// The loop every mode shares: `groups` groups of `width` bits, then one of `lastWidth` bits when
// lastWidth > 0. `emit(value, width, buf, n)` appends the characters of one group at buf[n] and
// advances n, or returns false for a value the mode does not define; `size` bounds what the
// groups can write. With FNC1 in effect the text is rewritten by RewritePercent at the end.
template<class Emit>
int DecodeGroups(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, int groups, int width,
                 int lastWidth, int size, bool fnc1, uint8_t** out, int* outLength, Emit emit)
{
    if (!SegmentArgs(bits, dataCodewords, out, outLength)) return -5;
    const int bitLength = 8 * dataCodewords;
    uint8_t* buf = NewBuffer(size);
    if (buf == nullptr) return Fail(nullptr, -4, out, outLength);
    int pos = info.dataStart;
    int n = 0;
    // The loop runs one turn past the full groups. That extra turn reads the short last group, or
    // stops at once when lastWidth is 0.
    for (int g = 0; g <= groups; ++g) {
        const int w = g < groups ? width : lastWidth;
        if (w == 0) break;
        // Each group is checked against bitLength here, so a QrSegmentInfo that promises more data
        // than there is ends in kQrReadPastEnd and not in a read outside the array.
        const int v = ReadWide(bits, bitLength, pos, w);
        if (v < 0) return Fail(buf, kQrReadPastEnd, out, outLength);
        if (!emit(v, w, buf, n)) return Fail(buf, kQrBadSegment, out, outLength);
        pos += w;
    }
    // The rewrite can only shorten the text, so the buffer size worked out for the groups still
    // holds.
    if (fnc1) n = RewritePercent(buf, n);
    return Finish(buf, n, out, outLength);
}

}  // namespace

int ReadBits(const uint8_t* bits, int bitLength, int position, int n)
{
    // The limit is written as bitLength - n because position + n could overflow for a huge
    // position. With 8 bits and n = 4, position 4 is the last one accepted.
    if (bits == nullptr || n < 1 || n > 8 || position < 0 || position > bitLength - n) return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | (bits[position + i] != 0 ? 1 : 0);
    return v;
}

int AppendBytes(char** text, int* length, const uint8_t* bytes, int n)
{
    if (text == nullptr || length == nullptr || n < 0 || (n > 0 && bytes == nullptr) || *length < 0 ||
        (*text == nullptr && *length != 0)) {
        return -5;
    }
    if (n == 0) return 0;
    // Subtracting n keeps the comparison free of overflow; both numbers are non-negative here.
    if (*length > 0x3FFFFFFF - n) return -4;
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated, and the caller still owns it through *text. The extra byte is for the NUL.
    char* grown = static_cast<char*>(std::realloc(*text, static_cast<size_t>(*length) + n + 1));
    if (grown == nullptr) return -4;
    std::memcpy(grown + *length, bytes, static_cast<size_t>(n));
    *length += n;
    grown[*length] = '\0';
    *text = grown;
    return 0;
}

int DecodeNumericSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out,
                         int* outLength)
{
    // Sized from the groups actually read, so a record whose group count leaves no room for the
    // short last group cannot make the writes overrun.
    const int full = std::max(0, info.lastGroupBits != 0 ? info.groups - 1 : int{info.groups});
    // Any other width is dropped, so the lambda sees only 10, 7 or 4 bits. Eight digits arrive as
    // groups 3 and lastGroupBits 7: two full groups plus one of two digits, filling the 3 * 2 + 2
    // bytes exactly.
    const int last = info.lastGroupBits == 7 || info.lastGroupBits == 4 ? info.lastGroupBits : 0;
    // 10 bits hold three digits, 7 bits two and 4 bits one.
    auto digits = [](int v, int width, uint8_t* buf, int& n) {
        // The bits can hold more than the digits allow (10 bits reach 1023), so 1000 and above,
        // 100 and above, or 10 and above are refused by width. Leading zeros are kept: 7 in a
        // 10-bit group writes "007".
        int place = width == 10 ? 100 : width == 7 ? 10 : 1;
        if (v >= 10 * place) return false;
        for (; place > 0; place /= 10) buf[n++] = static_cast<uint8_t>('0' + v / place % 10);
        return true;
    };
    return DecodeGroups(bits, dataCodewords, info, full, 10, last, 3 * full + 2, false, out, outLength, digits);
}

int DecodeAlphanumericSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, bool fnc1,
                              uint8_t** out, int* outLength)
{
    // Five characters arrive as groups 3 and lastGroupBits 6, giving two pairs, one single and a
    // buffer of 5 bytes. The max keeps a record with 0 groups from yielding -1.
    const int pairs = std::max(0, info.lastGroupBits != 0 ? info.groups - 1 : int{info.groups});
    const int last = info.lastGroupBits == 6 ? 6 : 0;
    // 11 bits hold two characters as first * 45 + second, 6 bits one.
    auto characters = [](int v, int width, uint8_t* buf, int& n) {
        if (width == 11) {
            // 11 bits reach 2047 but the largest pair is 44 * 45 + 44 = 2024; anything above would
            // index past the table. The value 461 splits into 10 and 11, "AB".
            if (v >= 45 * 45) return false;
            buf[n++] = static_cast<uint8_t>(kAlphanumeric[v / 45]);
            buf[n++] = static_cast<uint8_t>(kAlphanumeric[v % 45]);
        } else {
            if (v >= 45) return false;
            buf[n++] = static_cast<uint8_t>(kAlphanumeric[v]);
        }
        return true;
    };
    return DecodeGroups(bits, dataCodewords, info, pairs, 11, last, 2 * pairs + 1, fnc1, out, outLength, characters);
}

int DecodeByteSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, bool eci, bool fnc1,
                      uint8_t** out, int* outLength)
{
    // Under an ECI a backslash is written twice, so it cannot be read as the start of an ECI escape.
    auto bytes = [eci](int v, int, uint8_t* buf, int& n) {
        buf[n++] = static_cast<uint8_t>(v);
        if (eci && v == '\\') buf[n++] = '\\';
        return true;
    };
    // Room for two bytes per character, as a segment made up of backslashes doubles in length
    // under an ECI.
    return DecodeGroups(bits, dataCodewords, info, info.count, 8, 0, 2 * info.count, fnc1, out, outLength, bytes);
}

int DecodeKanjiSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out, int* outLength)
{
    // Shift JIS: the group is a code offset from 0x8140, or from 0xC140 for the upper block.
    auto toShiftJis = [](int g, int, uint8_t* buf, int& n) {
        // The group packs the offset's high byte times 0xC0 plus its low byte, and this undoes it.
        // Group 5948 gives offset 0x1EBC and code 0x9FFC, the end of the lower block; group 5952
        // gives 0x1F00 and 0xE040, the start of the upper one. Groups 5949 to 5951 fall between
        // the blocks and are refused.
        const int v = (g / 0xC0) * 256 + g % 0xC0;
        int code;
        if (v + 0x8140 >= 0x8140 && v + 0x8140 <= 0x9FFC) {
            code = v + 0x8140;
        } else if (v + 0xC140 >= 0xE040 && v + 0xC140 <= 0xEBBF) {
            code = v + 0xC140;
        } else {
            return false;
        }
        buf[n++] = static_cast<uint8_t>(code >> 8);
        buf[n++] = static_cast<uint8_t>(code & 0xFF);
        return true;
    };
    return DecodeGroups(bits, dataCodewords, info, info.count, 13, 0, 2 * info.count, false, out, outLength,
                        toShiftJis);
}

int DecodeChineseSegment(const uint8_t* bits, int dataCodewords, const QrSegmentInfo& info, uint8_t** out,
                         int* outLength)
{
    // GB 2312: the group is a row (high byte) and a cell (low byte) in steps of 96.
    auto toGb2312 = [](int g, int, uint8_t* buf, int& n) {
        const int h = g / 96;
        const int l = g % 96;
        // Each step of 96 has only 94 cells in use, so remainders 94 and 95 are invalid, as are
        // groups from 8160 on, whose row would be 85.
        if (h > 84 || l >= 94) return false;
        // Rows 0 to 9 map to 0xA1..0xAA and rows 10 to 84 to 0xB0..0xFA, skipping the lead bytes
        // between. Group 960 is row 10, cell 0, and gives 0xB0 0xA1.
        buf[n++] = static_cast<uint8_t>(h <= 9 ? h + 0xA1 : h + 0xA6);
        buf[n++] = static_cast<uint8_t>(l + 0xA1);
        return true;
    };
    return DecodeGroups(bits, dataCodewords, info, info.count, 13, 0, 2 * info.count, false, out, outLength, toGb2312);
}

namespace {

// Decoding state of one symbol; the text is freed unless handed out.
struct SegmentReader {
    const uint8_t* bits;
    int dataCodewords;
    int bitLength;
    int version;
    char* text = nullptr;
    int length = 0;
    // While set, byte segments double their backslashes. Like fnc1, it stays in force over
    // segments until Prefixes meets another indicator.
    bool eci = false;
    bool fnc1 = false;

    // Every early return of QrDecodeSegments relies on this to drop the partial text.
    ~SegmentReader() { std::free(text); }

    int Append(const char* s, int n)
    {
        return AppendBytes(&text, &length, reinterpret_cast<const uint8_t*>(s), n) == 0 ? 0 : -4;
    }

    // Prefix indicators (FNC1, ECI) at pos; moves pos past them and appends their prefix.
    int Prefixes(int& pos)
    {
        // The indicator is only looked at. When it is none of 5, 9 and 7, pos stays on it and
        // Segment reads it again as the mode.
        const int indicator = ReadBits(bits, bitLength, pos, 4);
        if (indicator < 0) return kQrReadPastEnd;
        char prefix[32];
        int n = 0;
        if (indicator == 5) {
            n = std::snprintf(prefix, sizeof prefix, "]Q3");
            eci = false;
            fnc1 = true;
            pos += 4;
        } else if (indicator == 9) {
            const int app = ReadBits(bits, bitLength, pos + 4, 8);
            if (app < 0) return kQrReadPastEnd;
            n = FormatPrefix(prefix, sizeof prefix, "]Q5", app, -1, true);
            eci = false;
            fnc1 = false;
            pos += 12;
        } else if (indicator == 7) {
            pos += 4;
            long value;
            // The leading bits give the designator's length: 0 for one byte, 10 for two, 110 for
            // three. The bytes 0x81 0x2C give a = 1, b = 44 and the value 300. A failed ReadBits
            // returns -1, matches none of the patterns and ends in the last branch.
            if (ReadBits(bits, bitLength, pos, 1) == 0) {
                value = ReadBits(bits, bitLength, pos + 1, 7);
                pos += 8;
            } else if (ReadBits(bits, bitLength, pos, 2) == 2) {
                const int a = ReadBits(bits, bitLength, pos + 2, 6);
                const int b = ReadBits(bits, bitLength, pos + 8, 8);
                value = (a < 0 || b < 0) ? -1 : a * 256L + b;
                pos += 16;
            } else if (ReadBits(bits, bitLength, pos, 3) == 6) {
                const int a = ReadBits(bits, bitLength, pos + 3, 5);
                const int b = ReadBits(bits, bitLength, pos + 8, 8);
                const int c = ReadBits(bits, bitLength, pos + 16, 8);
                value = (a < 0 || b < 0 || c < 0) ? -1 : (a * 256L + b) * 256L + c;
                pos += 24;
            } else if (ReadBits(bits, bitLength, pos, 3) == 7) {
                return kQrBadSegment;  // no designator starts with 111
            } else {
                return kQrReadPastEnd;
            }
            if (value < 0) return kQrReadPastEnd;
            // Three bytes can carry up to 2097151, more than the six digits FormatPrefix is meant
            // to write.
            if (value > 999999) return kQrBadSegment;
            eci = true;
            // An FNC1 indicator right after the ECI is merged into one prefix, "]Q4" or "]Q6". Any
            // other indicator is left unread for Segment.
            const int next = ReadBits(bits, bitLength, pos, 4);
            if (next < 0) return kQrReadPastEnd;
            if (next == 5) {
                n = FormatPrefix(prefix, sizeof prefix, "]Q4", -1, value, false);
                fnc1 = true;
                pos += 4;
            } else if (next == 9) {
                const int app = ReadBits(bits, bitLength, pos + 4, 8);
                if (app < 0) return kQrReadPastEnd;
                n = FormatPrefix(prefix, sizeof prefix, "]Q6", app, value, false);
                fnc1 = false;
                pos += 12;
            } else {
                n = FormatPrefix(prefix, sizeof prefix, "]Q2", -1, value, false);
                fnc1 = false;
            }
        }
        // n is still 0 when no prefix indicator was found, and the text stays as it is.
        return n > 0 ? Append(prefix, n) : 0;
    }

    // One segment at pos; sets done on the terminator.
    int Segment(int& pos, bool& done)
    {
        // Prefixes has already run, so this must be a mode or the terminator; any other indicator
        // is rejected as kQrBadSegment.
        const int indicator = ReadBits(bits, bitLength, pos, 4);
        if (indicator < 0) return kQrReadPastEnd;
        if (indicator == 0) {
            done = true;
            return 0;
        }
        QrSegmentInfo info;
        info.mode = static_cast<uint8_t>(indicator);
        int header = 4;
        long dataBits = 0;
        int count;
        switch (indicator) {
        case 1:
        case 2:
        case 4:
        case 8:
            info.countBits = static_cast<uint8_t>(CountBits(indicator, version));
            count = ReadWide(bits, bitLength, pos + 4, info.countBits);
            if (count < 0) return kQrReadPastEnd;
            break;
        case 13: {
            // A Chinese segment has a 4-bit subset field between indicator and count, hence the
            // 8-bit header. Only subset 1 is decoded, and a read past the end (-1) gets the same
            // error code.
            const int subset = ReadBits(bits, bitLength, pos + 4, 4);
            if (subset != 1) return kQrBadChineseHeader;
            info.countBits = static_cast<uint8_t>(CountBits(indicator, version));
            count = ReadWide(bits, bitLength, pos + 8, info.countBits);
            if (count < 0) return kQrBadChineseHeader;
            header = 8;
            break;
        }
        default:
            return kQrBadSegment;
        }
        info.count = static_cast<uint16_t>(count);
        switch (indicator) {
        case 1:
            info.groupBits = 10;
            // A remainder of one digit takes 4 bits and of two digits 7. Eight digits give 3
            // groups and 10 * 2 + 7 = 27 data bits; seven give 3 groups and 24.
            info.lastGroupBits = static_cast<uint8_t>(count % 3 == 0 ? 0 : count % 3 == 1 ? 4 : 7);
            info.groups = static_cast<uint16_t>((count + 2) / 3);
            dataBits = 10L * (count / 3) + info.lastGroupBits;
            break;
        case 2:
            info.groupBits = 11;
            info.lastGroupBits = static_cast<uint8_t>(count % 2 ? 6 : 0);
            info.groups = static_cast<uint16_t>((count + 1) / 2);
            dataBits = 11L * (count / 2) + info.lastGroupBits;
            break;
        case 4:
            info.groupBits = 8;
            info.groups = static_cast<uint16_t>(count);
            dataBits = 8L * count;
            break;
        default:
            info.groupBits = 13;
            info.groups = static_cast<uint16_t>(count);
            dataBits = 13L * count;
            break;
        }
        const long total = header + info.countBits + dataBits;
        // This has to come before the casts to 16 bits. bitLength is at most 8 * 8191 = 65528, so
        // a total and a start position that pass the test fit in uint16_t.
        if (pos + total > bitLength) return kQrReadPastEnd;
        info.totalBits = static_cast<uint16_t>(total);
        info.dataStart = static_cast<uint16_t>(pos + header + info.countBits);

        uint8_t* bytes = nullptr;
        int n = 0;
        int rc;
        switch (indicator) {
        case 1:
            rc = DecodeNumericSegment(bits, dataCodewords, info, &bytes, &n);
            break;
        case 2:
            rc = DecodeAlphanumericSegment(bits, dataCodewords, info, fnc1, &bytes, &n);
            break;
        case 4:
            rc = DecodeByteSegment(bits, dataCodewords, info, eci, fnc1, &bytes, &n);
            break;
        case 8:
            rc = DecodeKanjiSegment(bits, dataCodewords, info, &bytes, &n);
            break;
        default:
            rc = DecodeChineseSegment(bits, dataCodewords, info, &bytes, &n);
            break;
        }
        // A failed decoder has already freed its buffer, so there is nothing to release here.
        if (rc != 0) return rc;
        rc = AppendBytes(&text, &length, bytes, n) == 0 ? 0 : -4;
        // The text holds its own copy by now, and the buffer is freed whether or not the append
        // succeeded.
        std::free(bytes);
        pos += static_cast<int>(total);
        return rc;
    }
};

}  // namespace

int QrDecodeSegments(int version, const uint8_t* bits, int dataCodewords, char** text, int* length,
                     QrAppendHeader* header)
{
    // A non-null *text is refused because it would be overwritten on success and its block lost.
    // It also means *text is null on every failure after this check.
    if (version < kQrMinVersion || version > kQrMaxVersion || bits == nullptr || dataCodewords < 1 ||
        dataCodewords > kMaxDataCodewords || text == nullptr || *text != nullptr) {
        return -5;
    }
    SegmentReader r{bits, dataCodewords, 8 * dataCodewords, version};
    const int first = ReadBits(bits, r.bitLength, 0, 4);
    if (first < 0) return kQrReadPastEnd;
    if (header != nullptr) *header = QrAppendHeader{};
    int pos = 0;
    // The append header is recognised only at the very start; indicator 3 further on makes Segment
    // fail. It takes 4 + 4 + 4 + 8 = 20 bits, and its total is stored less one, so 0 means one
    // symbol and 15 means 16.
    if (first == 3) {
        const int index = ReadBits(bits, r.bitLength, 4, 4);
        const int total = ReadBits(bits, r.bitLength, 8, 4);
        const int parity = ReadBits(bits, r.bitLength, 12, 8);
        if (index < 0 || total < 0 || parity < 0) return kQrReadPastEnd;
        if (header != nullptr) {
            header->present = 1;
            header->index = index;
            header->total = total + 1;
            header->parity = static_cast<uint8_t>(parity);
        }
        pos = 20;
    }
    bool done = false;
    // A segment needs more than its 4-bit indicator, so a tail of four bits or fewer ends the text
    // without being read, whether it holds a terminator or not.
    while (!done && r.bitLength - pos >= 5) {
        int rc = r.Prefixes(pos);
        if (rc == 0) rc = r.Segment(pos, done);
        if (rc != 0) return rc;
    }
    *text = r.text;
    if (length != nullptr) *length = r.length;
    // The caller owns the text from here on; without this the reader's destructor would free it on
    // return.
    r.text = nullptr;
    return 0;
}

}  // namespace pyxora
