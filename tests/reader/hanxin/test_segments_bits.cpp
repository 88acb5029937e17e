// Data bits to text: one table of bit strings and what they decode to.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_segments.h"

namespace pyxora {
namespace {

using Groups = std::vector<std::pair<uint32_t, int>>;  // (value, width in bits)

// Writes each group most significant bit first, one byte per bit: {5, 4} becomes 0, 1, 0, 1. Bits
// above the width are dropped silently, so each width must be large enough for its value.
std::vector<uint8_t> Bits(const Groups& groups)
{
    std::vector<uint8_t> bits;
    for (const auto& [value, width] : groups) {
        for (int b = width - 1; b >= 0; --b) bits.push_back(static_cast<uint8_t>((value >> b) & 1));
    }
    return bits;
}

Groups Binary(const std::string& bytes)
{
    // The byte count has 13 bits, so at most 8191 bytes fit. "AB" becomes {3, 4}, {2, 13}, {0x41,
    // 8}, {0x42, 8}.
    Groups g{{3, 4}, {static_cast<uint32_t>(bytes.size()), 13}};
    for (unsigned char c : bytes) g.push_back({c, 8});
    return g;
}

// Appends b after a, so chained sums keep the segments in reading order.
Groups operator+(Groups a, const Groups& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Indicator 0 ends the data. The eight bits after it matter: an indicator with only four bits left
// is not read, as the last rows of the table show, so {0, 4} alone would go unread.
const Groups kEnd = {{0, 4}, {0, 8}};
constexpr int kBad = -10;

// text is compared only when rc is 0; failing rows leave it empty.
struct Case {
    const char* name;
    Groups groups;
    int rc;
    std::string text;
};

TEST(HanXinSegments, BitStringsToText)
{
    // A closing numeric group gives the digit count of the group before it: 1021, 1022 and 1023
    // mean one, two and three, so 5 with 1023 is 005 and 45 with 1021 is refused. In text, 62
    // switches sub-set and 63 ends; in hanzi, 4094 switches region and 4095 ends. Two-byte values
    // count 190 to a lead byte and skip 0x7F: 23939 = 125 * 190 + 189 gives 0xFE 0xFE. A backslash
    // in binary data is doubled only once an ECI segment has come before it.
    const Case cases[] = {
        {"indicator 0 first: empty text", kEnd, 0, ""},
        {"numeric 123 45 with two digits", Groups{{1, 4}, {123, 10}, {45, 10}, {1022, 10}} + kEnd, 0, "12345"},
        {"numeric one trailing digit", Groups{{1, 4}, {7, 10}, {1021, 10}} + kEnd, 0, "7"},
        {"numeric three trailing digits", Groups{{1, 4}, {5, 10}, {1023, 10}} + kEnd, 0, "005"},
        {"numeric 1000 mid-segment", Groups{{1, 4}, {1000, 10}, {5, 10}, {1021, 10}} + kEnd, kBad, ""},
        {"numeric last group too wide", Groups{{1, 4}, {45, 10}, {1021, 10}} + kEnd, kBad, ""},
        {"numeric without data", Groups{{1, 4}, {1023, 10}} + kEnd, kBad, ""},
        {"numeric unterminated", Groups{{1, 4}, {123, 10}, {456, 10}}, kBad, ""},
        {"text both sub-sets",
         Groups{{2, 4}, {0, 6}, {10, 6}, {36, 6}, {62, 6}, {28, 6}, {62, 6}, {1, 6}, {63, 6}} + kEnd, 0, "0Aa 1"},
        {"text sub-set 2 controls and punctuation",
         Groups{{2, 4}, {62, 6}, {0, 6}, {13, 6}, {27, 6}, {44, 6}, {51, 6}, {61, 6}, {63, 6}} + kEnd, 0,
         std::string("\x00\x0D\x1B\x3A\x5B\x7F", 6)},
        {"text unterminated", Groups{{2, 4}, {1, 6}, {2, 6}}, kBad, ""},
        {"binary keeps 0x00, backslash and high bytes", Binary(std::string("a\0\\\x80\xFF", 5)) + kEnd, 0,
         std::string("a\0\\\x80\xFF", 5)},
        {"binary count past the end", Groups{{3, 4}, {4, 13}, {0x41, 8}, {0x42, 8}}, kBad, ""},
        {"hanzi region 1 v 0", Groups{{4, 4}, {0, 12}, {4095, 12}} + kEnd, 0, "\xB0\xA1"},
        {"hanzi region 1 rows 1-3 and 8", Groups{{4, 4}, {3760 + 2, 12}, {4042, 12}, {4073, 12}, {4095, 12}} + kEnd, 0,
         "\xA1\xA3\xA8\xA1\xA8\xC0"},
        {"hanzi region 2 v 0", Groups{{5, 4}, {0, 12}, {4095, 12}} + kEnd, 0, "\xD8\xA1"},
        {"hanzi region switch", Groups{{4, 4}, {4094, 12}, {0, 12}, {4094, 12}, {0, 12}, {4095, 12}} + kEnd, 0,
         "\xD8\xA1\xB0\xA1"},
        {"hanzi region 1 value 4074", Groups{{4, 4}, {4074, 12}, {4095, 12}} + kEnd, kBad, ""},
        {"hanzi region 1 value 4093", Groups{{4, 4}, {4093, 12}, {4095, 12}} + kEnd, kBad, ""},
        {"hanzi region 2 value 3008", Groups{{5, 4}, {3008, 12}, {4095, 12}} + kEnd, kBad, ""},
        {"hanzi unterminated", Groups{{4, 4}, {1, 12}}, kBad, ""},
        {"gb18030 two-byte around 0x7F", Groups{{6, 4}, {62, 15}, {63, 15}, {32767, 15}} + kEnd, 0, "\x81\x7E\x81\x80"},
        {"gb18030 two-byte last value", Groups{{6, 4}, {23939, 15}, {32767, 15}} + kEnd, 0, "\xFE\xFE"},
        {"gb18030 two-byte 23940", Groups{{6, 4}, {23940, 15}, {32767, 15}} + kEnd, kBad, ""},
        {"gb18030 four-byte 0", Groups{{7, 4}, {0, 21}} + kEnd, 0, "\x81\x30\x81\x30"},
        {"gb18030 four-byte U+20000", Groups{{7, 4}, {(0x95 - 0x81) * 12600 + 2 * 1260 + 1 * 10 + 6, 21}} + kEnd, 0,
         "\x95\x32\x82\x36"},
        {"gb18030 four-byte 1587600", Groups{{7, 4}, {1587600, 21}} + kEnd, kBad, ""},
        {"four-byte value cut short", Groups{{7, 4}, {0, 10}}, kBad, ""},
        {"indicator 9 after a valid segment", Groups{{1, 4}, {1, 10}, {1021, 10}, {9, 4}} + kEnd, kBad, ""},
        {"eci 3 then binary doubles backslash", Groups{{8, 4}, {3, 8}} + Binary("a\\b") + kEnd, 0, "\\000003a\\\\b"},
        {"eci 26", Groups{{8, 4}, {26, 8}} + Binary("x") + kEnd, 0, "\\000026x"},
        {"eci 899 in two bytes", Groups{{8, 4}, {0x8000 | 899, 16}} + kEnd, 0, "\\000899"},
        {"eci 20000 in three bytes", Groups{{8, 4}, {0xC00000 | 20000, 24}} + kEnd, 0, "\\020000"},
        {"eci above 999999", Groups{{8, 4}, {0xC00000 | 1000000, 24}} + kEnd, kBad, ""},
        {"eci designator 111", Groups{{8, 4}, {0xE0, 8}} + kEnd, kBad, ""},
        {"two eci segments", Groups{{8, 4}, {3, 8}} + Binary("\\") + Groups{{8, 4}, {26, 8}} + Binary("\\") + kEnd, 0,
         "\\000003\\\\\\000026\\\\"},
        {"text backslash is not doubled after eci", Groups{{8, 4}, {3, 8}, {2, 4}, {62, 6}, {52, 6}, {63, 6}} + kEnd, 0,
         "\\000003\\"},
        {"last indicator exactly four bits before the end is not read", Groups{{1, 4}, {1, 10}, {1021, 10}, {15, 4}}, 0,
         "1"},
        {"indicator at bit count - 5 is read", Groups{{1, 4}, {1, 10}, {1021, 10}, {15, 4}, {0, 1}}, kBad, ""},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bits = Bits(c.groups);
        // The marker tests both outcomes: success must replace it, even with an empty text, and
        // failure must leave it alone, even when a valid segment came before the bad one.
        std::string text = "untouched";
        const int rc = DecodeHanXinSegments(bits.data(), static_cast<int>(bits.size()), &text);
        EXPECT_EQ(rc, c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(text, c.text) << c.name;
        } else {
            EXPECT_EQ(text, "untouched") << c.name;
        }
    }
}

TEST(HanXinSegments, ParseCountsTheBytesEachSegmentWrites)
{
    const std::vector<uint8_t> bits =
        Bits(Groups{{1, 4}, {123, 10}, {45, 10}, {1022, 10}, {2, 4}, {10, 6}, {62, 6}, {28, 6}, {63, 6}} +
             Groups{{8, 4}, {3, 8}} + Binary("\\\\") + Groups{{7, 4}, {0, 21}} + kEnd);
    HanXinSegmentList list;
    ASSERT_EQ(ParseHanXinSegments(bits.data(), static_cast<int>(bits.size()), &list), 0);
    ASSERT_EQ(list.segments.size(), 5u);
    // In order: 12345, then A and a space, then the escape \000003, then two binary backslashes,
    // then one four-byte character. The backslashes count as 4 because the ECI before them doubles
    // each one, so the length must already allow for that.
    EXPECT_EQ(list.length, 5u + 2u + 7u + 4u + 4u);
    EXPECT_EQ(list.segments[0]->start(), 0);
    // Offsets are in bits and take in the indicator and the end group: 4 + 3 * 10 = 34, where the
    // text segment's indicator begins.
    EXPECT_EQ(list.segments[0]->end(), 34);
    EXPECT_EQ(list.segments[1]->start(), 34);
    EXPECT_EQ(list.segments[1]->group_width(), 6);
}

}  // namespace
}  // namespace pyxora
