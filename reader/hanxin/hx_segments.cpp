/*
 * Turns a run of data bits into text bytes in two passes. Parsing walks the bits once, checks that
 * every group lies inside the bit count, and records each segment's bit range along with the total
 * bytes the segments should write. Decoding then has each segment read its own range again and
 * append its bytes, rejecting values that map to no character. The decode methods do not know the
 * bit count, so they must be given the same bits that were parsed.
 */
#include "hanxin/hx_segments.h"

#include <cstdio>

#include "hanxin/hx_codewords.h"

namespace pyxora {

namespace {

constexpr int kBad = kHanXinBadSegment;

// Reads `width` bits at `*p` when they lie inside `count`; moves `*p` past them.
bool Take(const uint8_t* bits, int count, int* p, int width, uint32_t* value)
{
    // The sum is widened to 64 bits so it cannot overflow. On failure neither `*p` nor `*value`
    // has changed.
    if (static_cast<int64_t>(*p) + width > count) return false;
    *value = BitsToNumber(bits + *p, width);
    *p += width;
    return true;
}

// A group read inside a segment that parsing has already bounded.
uint32_t Group(const uint8_t* bits, int* p, int width)
{
    const uint32_t v = BitsToNumber(bits + *p, width);
    *p += width;
    return v;
}

// Appends the last `digits` (1 to 3) decimal digits of `v`, leading zeros included.
void PutDigits(std::string& text, uint32_t v, int digits)
{
    // `unit` starts at the power of ten of the leading digit, so 7 with three digits gives "007".
    for (uint32_t unit = digits >= 3 ? 100 : digits == 2 ? 10 : 1; unit > 0; unit /= 10) {
        text.push_back(static_cast<char>('0' + v / unit % 10));
    }
}

void Put2(std::string& text, uint32_t a, uint32_t b)
{
    text.push_back(static_cast<char>(a));
    text.push_back(static_cast<char>(b));
}

}  // namespace

int NumericSegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    // The last data group is held back in `prev`, because only the terminator after it tells how
    // many digits it stands for. Groups 123, 45 and terminator 1022 make `groups` 3: the loop
    // writes "123" and keeps 45, then 1022 gives two digits, so the text is "12345".
    const int groups = (end() - p) / 10;  // data groups and the terminator
    uint32_t prev = 0;
    for (int g = 0; g < groups - 1; ++g) {
        const uint32_t v = Group(bits, &p, 10);
        if (g < groups - 2) {
            if (v > 999) return kBad;
            PutDigits(text, v, 3);
        } else {
            prev = v;
        }
    }
    const uint32_t term = Group(bits, &p, 10);
    const int digits = static_cast<int>(term) - 1020;  // 1021 -> 1, 1022 -> 2, 1023 -> 3
    if (digits < 1 || digits > 3 || groups < 2) return kBad;
    const uint32_t limit = digits == 1 ? 10 : digits == 2 ? 100 : 1000;
    // A last group too large for its digit count is refused, since PutDigits would silently drop
    // its leading digits: 45 under terminator 1021 would come out as "5".
    if (prev >= limit) return kBad;
    PutDigits(text, prev, digits);
    return 0;
}

int TextSegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    int subset = 1;
    while (p + 6 <= end()) {
        const uint32_t v = Group(bits, &p, 6);
        if (v == 63) break;
        if (v == 62) {
            // Swaps 1 and 2; the switch writes nothing and holds until the next 62.
            subset = 3 - subset;
            continue;
        }
        uint32_t c;
        if (subset == 1) {
            // 0 to 9 give the digits, 10 to 35 the capitals (10 + 55 = 'A') and 36 to 61 the small
            // letters (36 + 61 = 'a').
            c = v < 10 ? v + 48 : v < 36 ? v + 55 : v + 61;
        } else {
            // Fills in the ASCII codes around those of subset 1: 0 to 27, 32 to 47, 58 to 64, 91
            // to 96 and 123 to 127. Codes 28 to 31 cannot be written by either subset.
            c = v < 28 ? v : v < 44 ? v + 4 : v < 51 ? v + 14 : v < 57 ? v + 40 : v + 66;
        }
        text.push_back(static_cast<char>(c));
    }
    return 0;
}

int BinarySegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    const uint32_t count = Group(bits, &p, 13);
    for (uint32_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(Group(bits, &p, 8));
        text.push_back(c);
        // The parse counts this extra byte under the same flag, so the two must change together.
        if (double_backslash_ && c == '\\') text.push_back(c);
    }
    return 0;
}

int HanziSegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    int region = first_region_;
    while (p + 12 <= end()) {
        const uint32_t v = Group(bits, &p, 12);
        if (v == 4095) break;
        if (v == 4094) {
            region = 3 - region;
            continue;
        }
        if (region == 1) {
            // 3760 is 40 rows of 94, giving first bytes 0xB0 to 0xD7; v = 100 is row 1, column 6,
            // so 0xB1 0xA7. The next 282 values are three rows from 0xA1, and the 32 after them
            // part of row 0xA8. 4074 to 4093 are unassigned.
            if (v < 3760) {
                Put2(text, 0xB0 + v / 94, 0xA1 + v % 94);
            } else if (v <= 4041) {
                const uint32_t u = v - 3760;
                Put2(text, 0xA1 + u / 94, 0xA1 + u % 94);
            } else if (v <= 4073) {
                Put2(text, 0xA8, 0xA1 + (v - 4042));
            } else {
                return kBad;
            }
        } else {
            // 32 rows of 94, with first bytes 0xD8 to 0xF7.
            if (v >= 3008) return kBad;
            Put2(text, 0xD8 + v / 94, 0xA1 + v % 94);
        }
    }
    return 0;
}

int Gb18030TwoByteSegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    while (p + 15 <= end()) {
        const uint32_t v = Group(bits, &p, 15);
        if (v == 32767) break;
        // 23940 is 126 first bytes (0x81 to 0xFE) times 190 second bytes. The second byte skips
        // 0x7F: remainder 62 gives 0x7E and 63 gives 0x80.
        if (v >= 23940) return kBad;
        const uint32_t r = v % 190;
        Put2(text, 0x81 + v / 190, r <= 62 ? 0x40 + r : 0x41 + r);
    }
    return 0;
}

int Gb18030FourByteSegment::decode(const uint8_t* bits, std::string& text) const
{
    int p = first_group();
    const uint32_t v = Group(bits, &p, 21);
    // 1587600 is 126 * 10 * 126 * 10, a mixed-radix number with one place per byte. For example,
    // 13871 = 12600 + 1260 + 10 + 1 gives 0x82 0x31 0x82 0x31.
    if (v >= 1587600) return kBad;
    text.push_back(static_cast<char>(0x81 + v / 12600));
    text.push_back(static_cast<char>(0x30 + (v % 12600) / 1260));
    text.push_back(static_cast<char>(0x81 + (v % 1260) / 10));
    text.push_back(static_cast<char>(0x30 + v % 10));
    return 0;
}

int EciSegment::decode(const uint8_t*, std::string& text) const
{
    // Keeps the output at exactly seven characters, which is what the parse adds to the length.
    if (number_ > 999999) return kBad;
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "\\%06u", static_cast<unsigned>(number_));
    text.append(buf, static_cast<std::size_t>(n));
    return 0;
}

int ParseHanXinSegments(const uint8_t* bits, int bit_count, HanXinSegmentList* list)
{
    if (list == nullptr) return kBad;
    list->segments.clear();
    list->length = 0;
    if (bits == nullptr || bit_count < 0) return kBad;
    int p = 0;
    bool eci = false;
    std::size_t length = 0;
    // Collected locally and moved out at the end, so a failed parse leaves the caller's list
    // empty.
    std::vector<std::unique_ptr<HanXinSegment>> segs;
    // Four bits or fewer could hold an indicator but no content, so they are ignored and the data
    // may end without a zero indicator.
    while (p < bit_count - 4) {
        const int start = p;
        uint32_t mode = 0;
        if (!Take(bits, bit_count, &p, 4, &mode)) return kBad;
        if (mode > 8) return kBad;
        if (mode == 0) break;
        uint32_t v = 0;
        switch (mode) {
        case 1: {
            int groups = 0;
            for (;;) {
                if (!Take(bits, bit_count, &p, 10, &v)) return kBad;
                if (v >= 1021) break;
                ++groups;
            }
            // Without a data group the length below could go negative and wrap when cast.
            if (groups == 0) return kBad;
            // The terminator takes off the digits missing from the last group: two groups and 1022
            // give 3 * 2 - 1 = 5.
            length += static_cast<std::size_t>(3 * groups - static_cast<int>(1023 - v));
            segs.push_back(std::make_unique<NumericSegment>(1, start, p, 10));
            break;
        }
        case 2:
            for (;;) {
                if (!Take(bits, bit_count, &p, 6, &v)) return kBad;
                if (v == 63) break;
                if (v != 62) ++length;
            }
            segs.push_back(std::make_unique<TextSegment>(2, start, p, 6));
            break;
        case 3: {
            uint32_t n = 0;
            if (!Take(bits, bit_count, &p, 13, &n)) return kBad;
            if (static_cast<int64_t>(p) + 8 * static_cast<int64_t>(n) > bit_count) return kBad;
            length += n;
            if (eci) {
                for (uint32_t i = 0; i < n; ++i) {
                    if (BitsToNumber(bits + p + 8 * static_cast<int>(i), 8) == 0x5C) ++length;
                }
            }
            p += 8 * static_cast<int>(n);
            segs.push_back(std::make_unique<BinarySegment>(start, p, eci));
            break;
        }
        case 4:
        case 5:
            for (;;) {
                if (!Take(bits, bit_count, &p, 12, &v)) return kBad;
                if (v == 4095) break;
                // Counts two bytes even for values that map to nothing; those fail later, in
                // decode.
                if (v != 4094) length += 2;
            }
            segs.push_back(std::make_unique<HanziSegment>(start, p, mode == 4 ? 1 : 2));
            break;
        case 6:
            for (;;) {
                if (!Take(bits, bit_count, &p, 15, &v)) return kBad;
                if (v == 32767) break;
                length += 2;
            }
            segs.push_back(std::make_unique<Gb18030TwoByteSegment>(6, start, p, 15));
            break;
        case 7:
            if (!Take(bits, bit_count, &p, 21, &v)) return kBad;
            // One character per indicator, so there is no terminator to look for.
            length += 4;
            segs.push_back(std::make_unique<Gb18030FourByteSegment>(7, start, p, 21));
            break;
        default: {  // 8: ECI designator
            uint32_t first = 0;
            if (!Take(bits, bit_count, &p, 8, &first)) return kBad;
            uint32_t number = 0;
            uint32_t more = 0;
            // The leading bits of the first byte give the designator's size: 0 for one byte, 10
            // for two, 110 for three. Bytes 0x81 0x02 give (1 << 8) | 2 = 258, written as
            // "\000258".
            if ((first & 0x80) == 0) {
                number = first;
            } else if ((first & 0xC0) == 0x80) {
                if (!Take(bits, bit_count, &p, 8, &more)) return kBad;
                number = ((first & 0x3F) << 8) | more;
            } else if ((first & 0xE0) == 0xC0) {
                if (!Take(bits, bit_count, &p, 16, &more)) return kBad;
                number = ((first & 0x1F) << 16) | more;
            } else {
                return kBad;
            }
            // The three-byte form has 21 bits and can exceed six digits.
            if (number > 999999) return kBad;
            length += 7;
            // Stays set for the rest of the data, so binary segments before the first designator
            // keep single backslashes.
            eci = true;
            segs.push_back(std::make_unique<EciSegment>(start, p, number));
            break;
        }
        }
    }
    list->segments = std::move(segs);
    list->length = length;
    return 0;
}

int DecodeHanXinSegments(const uint8_t* bits, int bit_count, std::string* text)
{
    if (text == nullptr) return kBad;
    HanXinSegmentList list;
    const int rc = ParseHanXinSegments(bits, bit_count, &list);
    if (rc != 0) return rc;
    std::string out;
    out.reserve(list.length);
    for (const auto& seg : list.segments) {
        const int r = seg->decode(bits, out);
        if (r != 0) return r;
    }
    // Catches any disagreement between the length counted in parsing and the bytes written.
    // `*text` is assigned only after this, so a failure leaves the caller's string as it was.
    if (out.size() != list.length) return kBad;
    *text = std::move(out);
    return 0;
}

}  // namespace pyxora
