// The segment decoder on hand-built bit strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "qr/qr_segments.h"
#include "qr_test_util.h"

using namespace pyxora;
using qrtest::Bits;

namespace {

// Builds QR bit streams by hand and checks what the segment decoder returns for them: text,
// length, return code and structured append header. The table test passes a fresh bit string
// through a case's builder and then through Decode, which copies the C buffer into a Decoded
// record and frees it, so the checks work on owned data. Later tests call the decoder and its
// helpers directly, for bad arguments, bit reading, buffer growth and single mode decoders. There
// the out pointer must be null before a decode call, and the test frees the buffer it got.
struct Decoded {
    int rc = 0;
    bool textNull = true;
    std::string text;
    int length = -1;
    QrAppendHeader header;
};

Decoded Decode(Bits bits, int version = 1)
{
    // The length starts at -1 in Decoded, so a successful decode of an empty stream has to write 0
    // to pass; an untouched length would show.
    Decoded d;
    const int codewords = bits.Codewords();
    char* text = nullptr;
    d.rc = QrDecodeSegments(version, bits.v.data(), codewords, &text, &d.length, &d.header);
    d.textNull = text == nullptr;
    if (text != nullptr) {
        // Copying by length rather than up to the first NUL keeps any zero byte in the decoded
        // data. The next check reads one byte past the length, so the buffer must hold length + 1
        // bytes.
        d.text.assign(text, static_cast<size_t>(d.length));
        EXPECT_EQ(text[d.length], '\0');
    }
    std::free(text);
    return d;
}

// Alphanumeric pair value.
unsigned Pair(char a, char b)
{
    // A character's value is its position in this 45-character table, so the order matters:
    // Pair('A', 'C') is 10 * 45 + 12 = 462. The largest pair is 44 * 45 + 44 = 2024, which is why
    // the table test uses 2025 as the first bad value. Both characters must be in the table, since
    // find has no usable position for others.
    const std::string table = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    return static_cast<unsigned>(table.find(a) * 45 + table.find(b));
}

Bits& Bytes(Bits& b, const std::string& s)
{
    // Mode 4 with an 8-bit count suits the low versions only; the version 10 byte case writes its
    // 16-bit count by hand. The string must be at most 255 bytes long.
    b.Put(4, 4).Put(static_cast<unsigned>(s.size()), 8);
    for (unsigned char c : s) b.Put(c, 8);
    return b;
}

// One row of the table test. The text is compared only when rc is 0; for an error the row expects
// a null text instead. Rows that leave out the version run as version 1, which sets the width of
// the count fields.
struct Case {
    const char* name;
    std::function<void(Bits&)> build;
    int rc;
    std::string text;  // expected on success
    int version = 1;
};

}  // namespace

TEST(QrSegments, Table)
{
    const std::string bs = "\\";
    // Expected Kanji bytes can be checked by hand: 0x1FFF is 42 * 0xC0 + 0x7F, so the halves are
    // 0x2A and 0x7F, and 0x2A7F + 0xC140 = 0xEBBF. For the upper range start, 0x1F00 + 0xC140 =
    // 0xE040. In the Chinese rows 960 is 10 * 96 + 0, which lands on 0xB0 0xA1.
    const Case cases[] = {
        {"terminator only", [](Bits& b) { b.Put(0, 4); }, 0, ""},
        {"eight digits: two groups of three, one of two",
         [](Bits& b) { b.Put(1, 4).Put(8, 10).Put(12, 10).Put(345, 10).Put(67, 7).Put(0, 4); }, 0, "01234567"},
        {"one digit in a 4-bit group", [](Bits& b) { b.Put(1, 4).Put(1, 10).Put(9, 4); }, 0, "9"},
        {"numeric count is 12 bits from version 10", [](Bits& b) { b.Put(1, 4).Put(3, 12).Put(999, 10).Put(0, 4); }, 0,
         "999", 10},
        {"numeric count is 14 bits from version 27", [](Bits& b) { b.Put(1, 4).Put(2, 14).Put(42, 7).Put(0, 4); }, 0,
         "42", 27},
        {"byte count is 16 bits from version 10", [](Bits& b) { b.Put(4, 4).Put(2, 16).Put('h', 8).Put('i', 8); }, 0,
         "hi", 10},
        {"alphanumeric AC-42 after FNC1 first",
         [](Bits& b) { b.Put(5, 4).Put(2, 4).Put(5, 9).Put(Pair('A', 'C'), 11).Put(Pair('-', '4'), 11).Put(2, 6); }, 0,
         "]Q3AC-42"},
        {"FNC1: A%B gives a group separator",
         [](Bits& b) { b.Put(5, 4).Put(2, 4).Put(3, 9).Put(Pair('A', '%'), 11).Put(11, 6); }, 0,
         "]Q3A\x1D"
         "B"},
        {"FNC1: A%%B gives one percent",
         [](Bits& b) { b.Put(5, 4).Put(2, 4).Put(4, 9).Put(Pair('A', '%'), 11).Put(Pair('%', 'B'), 11); }, 0, "]Q3A%B"},
        {"FNC1: a final single percent", [](Bits& b) { b.Put(5, 4).Put(2, 4).Put(1, 9).Put(38, 6); }, 0, "]Q3\x1D"},
        {"without FNC1 a percent stays", [](Bits& b) { b.Put(2, 4).Put(2, 9).Put(Pair('A', '%'), 11); }, 0, "A%"},
        {"ECI 26 then a backslash byte",
         [](Bits& b) {
             // A value below 128 has a leading 0 bit, which marks the one-byte designator. The
             // output pads it to six digits after a backslash.
             b.Put(7, 4).Put(26, 8);
             // With an ECI present a backslash in the data is doubled, so a reader can tell it
             // from the one that starts a designator.
             Bytes(b, "a\\b");
         },
         0, "]Q2" + bs + "000026a" + bs + bs + "b"},
        {"ECI with a two-byte designator",
         [](Bits& b) {
             // The leading bits 10 announce 14 value bits, split here as 3 and 232: 3 * 256 + 232
             // = 1000.
             b.Put(7, 4).Put(2, 2).Put(1000 >> 8, 6).Put(1000 & 255, 8);
             Bytes(b, "x");
         },
         0, "]Q2" + bs + "001000x"},
        {"ECI with a three-byte designator",
         [](Bits& b) {
             // The leading bits 110 announce 21 value bits. 999999 splits into 15, 66 and 63, and
             // is the largest value accepted.
             b.Put(7, 4).Put(6, 3).Put(999999 >> 16, 5).Put((999999 >> 8) & 255, 8).Put(999999 & 255, 8);
             Bytes(b, "x");
         },
         0, "]Q2" + bs + "999999x"},
        {"ECI then FNC1 first",
         [](Bits& b) {
             // FNC1 after the ECI changes the prefix from ]Q2 to ]Q4 and turns the single percent
             // into a group separator. The expected literal is split before the b because \x1D
             // would otherwise take it as another hex digit.
             b.Put(7, 4).Put(26, 8).Put(5, 4);
             Bytes(b, "a%b");
         },
         0,
         "]Q4" + bs +
             "000026a\x1D"
             "b"},
        {"ECI then FNC1 second",
         [](Bits& b) {
             // Mode 9 carries an 8-bit indicator, shown as 37 in the prefix ahead of the ECI
             // designator, although the ECI came first in the stream. The percent in the data
             // stays as it is.
             b.Put(7, 4).Put(26, 8).Put(9, 4).Put(37, 8);
             Bytes(b, "a%b");
         },
         0, "]Q6 37" + bs + "000026a%b"},
        {"FNC1 second with 37",
         [](Bits& b) {
             b.Put(9, 4).Put(37, 8);
             Bytes(b, "x");
         },
         0, "]Q5 37 x"},
        {"ECI and FNC1: backslashes doubled before percent rewriting",
         [](Bits& b) {
             b.Put(7, 4).Put(3, 8).Put(5, 4);
             Bytes(b, "\\%%");
         },
         0, "]Q4" + bs + "000003" + bs + bs + "%"},
        {"a later ECI is inline",
         [](Bits& b) {
             // The ECI follows text already decoded, so its ]Q2 prefix appears at that point and
             // not at the start of the result.
             Bytes(b, "a").Put(7, 4).Put(4, 8);
             Bytes(b, "b");
         },
         0, "a]Q2" + bs + "000004b"},
        {"Kanji 0x0000", [](Bits& b) { b.Put(8, 4).Put(1, 8).Put(0, 13); }, 0, "\x81\x40"},
        {"Kanji largest value", [](Bits& b) { b.Put(8, 4).Put(1, 8).Put(0x1FFF, 13); }, 0, "\xEB\xBF"},
        {"Kanji upper range start", [](Bits& b) { b.Put(8, 4).Put(1, 8).Put(0x1F * 0xC0, 13); }, 0, "\xE0\x40"},
        {"Chinese 0", [](Bits& b) { b.Put(13, 4).Put(1, 4).Put(1, 8).Put(0, 13); }, 0, "\xA1\xA1"},
        {"Chinese 960", [](Bits& b) { b.Put(13, 4).Put(1, 4).Put(1, 8).Put(960, 13); }, 0, "\xB0\xA1"},
        {"Chinese largest", [](Bits& b) { b.Put(13, 4).Put(1, 4).Put(1, 8).Put(84 * 96 + 93, 13); }, 0, "\xFA\xFE"},
        {"mixed segments",
         [](Bits& b) {
             // Segments follow each other without alignment: 12 takes a 7-bit group, and the
             // single alphanumeric value 10, an A, takes 6 bits.
             b.Put(1, 4).Put(2, 10).Put(12, 7).Put(2, 4).Put(1, 9).Put(10, 6);
             Bytes(b, "z").Put(0, 4);
         },
         0, "12Az"},
        // Errors.
        {"count past the data", [](Bits& b) { b.Put(4, 4).Put(200, 8).Put('x', 8); }, kQrReadPastEnd, ""},
        {"indicator 6", [](Bits& b) { b.Put(6, 4).Put(0, 12); }, kQrBadSegment, ""},
        {"structured append inside the data", [](Bits& b) { Bytes(b, "a").Put(3, 4).Put(0, 16); }, kQrBadSegment, ""},
        {"FNC1 first twice", [](Bits& b) { b.Put(5, 4).Put(5, 4).Put(0, 8); }, kQrBadSegment, ""},
        {"Chinese subset 2", [](Bits& b) { b.Put(13, 4).Put(2, 4).Put(1, 8).Put(0, 13); }, kQrBadChineseHeader, ""},
        {"Chinese header cut off", [](Bits& b) { b.Put(1, 4).Put(1, 10).Put(1, 4).Put(13, 4).Put(1, 4).Put(0, 2); },
         kQrBadChineseHeader, ""},
        {"numeric group 1000", [](Bits& b) { b.Put(1, 4).Put(3, 10).Put(1000, 10); }, kQrBadSegment, ""},
        {"numeric 7-bit group 100", [](Bits& b) { b.Put(1, 4).Put(2, 10).Put(100, 7); }, kQrBadSegment, ""},
        {"numeric 4-bit group 10", [](Bits& b) { b.Put(1, 4).Put(1, 10).Put(10, 4); }, kQrBadSegment, ""},
        {"alphanumeric pair 2025", [](Bits& b) { b.Put(2, 4).Put(2, 9).Put(2025, 11); }, kQrBadSegment, ""},
        {"alphanumeric single 45", [](Bits& b) { b.Put(2, 4).Put(1, 9).Put(45, 6); }, kQrBadSegment, ""},
        {"Kanji between the two ranges", [](Bits& b) { b.Put(8, 4).Put(1, 8).Put(0x1E * 0xC0 + 0xBD, 13); },
         kQrBadSegment, ""},
        {"Chinese h 85", [](Bits& b) { b.Put(13, 4).Put(1, 4).Put(1, 8).Put(85 * 96, 13); }, kQrBadSegment, ""},
        {"Chinese l 94", [](Bits& b) { b.Put(13, 4).Put(1, 4).Put(1, 8).Put(94, 13); }, kQrBadSegment, ""},
        {"ECI above 999999",
         [](Bits& b) {
             // One above the limit, split into 15, 66 and 64. It still fits the 21 bits, so only a
             // range check can reject it.
             b.Put(7, 4).Put(6, 3).Put(1000000 >> 16, 5).Put((1000000 >> 8) & 255, 8).Put(1000000 & 255, 8);
             Bytes(b, "x");
         },
         kQrBadSegment, ""},
        {"ECI designator 111", [](Bits& b) { b.Put(7, 4).Put(7, 3).Put(0, 21); }, kQrBadSegment, ""},
        {"ECI cut off", [](Bits& b) { b.Put(7, 4).Put(2, 2).Put(0, 2); }, kQrReadPastEnd, ""},
        {"error after text was built", [](Bits& b) { Bytes(b, "abc").Put(15, 4).Put(0, 4); }, kQrBadSegment, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bits bits;
        c.build(bits);
        const Decoded d = Decode(bits, c.version);
        EXPECT_EQ(d.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(d.text, c.text);
            EXPECT_EQ(d.length, static_cast<int>(c.text.size()));
            // Success with no characters hands back a null pointer, not an empty string, so
            // callers must test for null before using the text.
            EXPECT_EQ(d.textNull, c.text.empty());
        } else {
            EXPECT_TRUE(d.textNull) << "partial text handed out";
        }
    }
}

TEST(QrSegments, StructuredAppendHeader)
{
    Bits bits;
    // Index 1, then the total stored less one (3 means 4 symbols), then the parity byte.
    bits.Put(3, 4).Put(1, 4).Put(3, 4).Put(0x55, 8);
    Bytes(bits, "part");
    Decoded d = Decode(bits);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.text, "part");
    EXPECT_EQ(d.header.present, 1);
    EXPECT_EQ(d.header.total, 4);
    EXPECT_EQ(d.header.index, 1);
    EXPECT_EQ(d.header.parity, 0x55);

    // Header and fewer than 5 bits after it: no text, length 0.
    Bits shortBits;
    // The header takes 20 bits, and the last 4 fill up three codewords, too few for another
    // segment.
    shortBits.Put(3, 4).Put(0, 4).Put(1, 4).Put(0xA0, 8).Put(0, 4);
    d = Decode(shortBits);
    EXPECT_EQ(d.rc, 0);
    EXPECT_TRUE(d.textNull);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.header.present, 1);

    // The header stays written when a later segment fails.
    Bits failing;
    // A valid header with index 2, followed by indicator 6, which the decoder rejects.
    failing.Put(3, 4).Put(2, 4).Put(2, 4).Put(7, 8).Put(6, 4).Put(0, 8);
    d = Decode(failing);
    EXPECT_EQ(d.rc, kQrBadSegment);
    EXPECT_EQ(d.header.present, 1);
    EXPECT_EQ(d.header.index, 2);

    // No header: present 0, index 0, whatever the record held.
    Bits plain;
    plain.Put(0, 4);
    const int codewords = plain.Codewords();
    char* text = nullptr;
    QrAppendHeader header;
    // Stale values go in first, so the checks below prove that the decoder resets the record even
    // when the stream has no header. The call also passes a null length, which is allowed.
    header.present = 1;
    header.index = 9;
    EXPECT_EQ(QrDecodeSegments(1, plain.v.data(), codewords, &text, nullptr, &header), 0);
    EXPECT_EQ(header.present, 0);
    EXPECT_EQ(header.index, 0);
}

TEST(QrSegments, BadArguments)
{
    Bits bits;
    bits.Put(0, 4);
    const int codewords = bits.Codewords();
    char* text = nullptr;
    int length = 0;
    // Versions run from 1 to 40, so 0 and 41 are the nearest values outside.
    EXPECT_EQ(QrDecodeSegments(0, bits.v.data(), codewords, &text, &length, nullptr), -5);
    EXPECT_EQ(QrDecodeSegments(41, bits.v.data(), codewords, &text, &length, nullptr), -5);
    EXPECT_EQ(QrDecodeSegments(1, nullptr, codewords, &text, &length, nullptr), -5);
    EXPECT_EQ(QrDecodeSegments(1, bits.v.data(), 0, &text, &length, nullptr), -5);
    EXPECT_EQ(QrDecodeSegments(1, bits.v.data(), codewords, nullptr, &length, nullptr), -5);
    char placeholder = 0;
    // A text pointer that is not null on entry is refused and left alone, so a caller reusing the
    // variable must clear it first.
    text = &placeholder;
    EXPECT_EQ(QrDecodeSegments(1, bits.v.data(), codewords, &text, &length, nullptr), -5);
    EXPECT_EQ(text, &placeholder);
}

TEST(QrSegments, ReadBitsAndAppendBytes)
{
    // Each array element stands for one bit, first one highest: 1011 0010 is 0xB2.
    const uint8_t bits[] = {1, 0, 1, 1, 0, 0, 1, 0, 7, 0};
    EXPECT_EQ(ReadBits(bits, 10, 0, 8), 0xB2);
    EXPECT_EQ(ReadBits(bits, 10, 8, 2), 2);  // any non-zero byte is a 1
    EXPECT_EQ(ReadBits(bits, 10, 9, 1), 0);
    EXPECT_EQ(ReadBits(bits, 10, 9, 2), -1);
    EXPECT_EQ(ReadBits(bits, 10, -1, 1), -1);
    EXPECT_EQ(ReadBits(bits, 10, 0, 0), -1);
    // Nine bits from 0 would fit in the ten given, so it is the width that is refused; one call
    // returns at most 8 bits.
    EXPECT_EQ(ReadBits(bits, 10, 0, 9), -1);

    char* text = nullptr;
    int length = 0;
    const uint8_t ab[] = {'a', 'b'};
    // Appending nothing succeeds without allocating, so the pointer stays null.
    EXPECT_EQ(AppendBytes(&text, &length, ab, 0), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(AppendBytes(&text, &length, ab, 2), 0);
    EXPECT_EQ(AppendBytes(&text, &length, ab, 1), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(text, "aba");
    // The failed append comes after the content checks, and text still has to be freed by the
    // test.
    EXPECT_EQ(AppendBytes(&text, &length, nullptr, 1), -5);
    std::free(text);
}

// The mode decoders read the record they are given; one whose group count leaves out the short
// last group still writes only inside the buffer it hands back.
TEST(QrSegments, ModeDecodersStayInsideTheirBuffer)
{
    Bits bits;
    // The 7-bit group 67 starts at bit 0 and the 6-bit value 2 at bit 7, which is the dataStart
    // given to the alphanumeric decoder below.
    bits.Put(67, 7).Put(2, 6);
    const int codewords = bits.Codewords();
    QrSegmentInfo numeric;
    numeric.mode = 1;
    numeric.lastGroupBits = 7;
    // Zero groups while lastGroupBits is 7 is the odd record under test: the short group must
    // still yield two digits, so a buffer sized from groups alone would be too small.
    numeric.groups = 0;
    uint8_t* out = nullptr;
    int length = -1;
    ASSERT_EQ(DecodeNumericSegment(bits.v.data(), codewords, numeric, &out, &length), 0);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "67");
    std::free(out);

    QrSegmentInfo alnum;
    alnum.mode = 2;
    // A 6-bit last group holds one character, so the expected length is 1.
    alnum.lastGroupBits = 6;
    alnum.groups = 0;
    alnum.dataStart = 7;
    out = nullptr;
    ASSERT_EQ(DecodeAlphanumericSegment(bits.v.data(), codewords, alnum, false, &out, &length), 0);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(out[0], '2');
    std::free(out);
}
