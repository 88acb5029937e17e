// Data modes end to end: zint chooses the mode from the characters, the matrix decode must give
// the symbol's own bytes back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hanxin/hx_codewords.h"
#include "hanxin/hx_matrix.h"
#include "hanxin/hx_segments.h"
#include "hanxin/hx_tables.h"
#include "test_matrix_util.h"

namespace pyxora {
namespace {

// One row of the mode table. The zint arguments and the expected bytes prove the round trip; the
// indicator proves that the symbol really used the mode in question.
struct ModeCase {
    const char* name;
    std::string zint_args;  // after the version, level and mask
    std::string expect;
    int indicator;  // a mode indicator the symbol must hold, so the case tests the mode it names
};

std::string Decode(const synth::Modules& m, int* rc)
{
    std::string text;
    *rc = DecodeHanXinModules(m.dark.data(), m.cols, m.rows, &text);
    return text;
}

// The mode indicators of a symbol made with level 2 (zint's count) and mask 1.
std::set<int> Indicators(const synth::Modules& m, int version)
{
    // The symbol record gets a copy, so nothing done to its modules can reach the caller's matrix.
    std::vector<uint8_t> copy = m.dark;
    HanXinSymbol symbol;
    // Level 1 here is zint's level 2. Level and mask are fixed rather than read from the symbol,
    // so they must stay equal to the values the test passes to ZintHanXin.
    symbol.info = HanXinVersionTable::Instance().Find(version, 1);
    symbol.mask = 1;
    symbol.modules = copy.data();
    symbol.size = m.cols;
    std::set<int> found;
    // A failed decode or parse returns an empty set, which the caller's count check then reports
    // as a missing mode.
    if (DecodeHanXinSymbol(symbol) != 0) return found;
    HanXinSegmentList list;
    if (ParseHanXinSegments(symbol.bits.data(), symbol.data_bit_count, &list) != 0) return found;
    // Each segment's start is an offset into the data bits, and the four bits there are its mode
    // indicator.
    for (const auto& seg : list.segments)
        found.insert(static_cast<int>(BitsToNumber(symbol.bits.data() + seg->start(), 4)));
    return found;
}

TEST(HanXinMatrixModes, ZintSymbolsOfEveryMode)
{
    using hxtest::ShellQuote;
    using hxtest::ToGb18030;
    // Expected values are raw bytes, GB 18030 for text without an ECI. The 10, 11 and 12 digit
    // rows leave 1, 2 and 3 digits in the last group of three. An ECI comes back as a backslash
    // and six digits, and in such a symbol a literal backslash is doubled; without an ECI it stays
    // single. The binary row gives its length of 7 because the string starts with a zero byte,
    // where a plain literal would end.
    const ModeCase cases[] = {
        {"numeric, 1 trailing digit", "-d 1234567890", "1234567890", 1},
        {"numeric, 2 trailing digits", "-d 12345678901", "12345678901", 1},
        {"numeric, 3 trailing digits", "-d 123456789012", "123456789012", 1},
        {"text, both sub-sets with controls", "--esc -d " + ShellQuote("Abc xyz\\t{|}~ Z9\\r\\n"),
         "Abc xyz\t{|}~ Z9\r\n", 2},
        {"binary with 0x00, backslash and high bytes", "--binary --esc -d " + ShellQuote("\\x00a\\\\b\\x80\\xFE\\x5C"),
         std::string("\0a\\b\x80\xFE\\", 7), 3},
        {"region 1: level-1 hanzi, row 1-3 punctuation, row 8 pinyin", "-d " + ShellQuote("汉字，ā"),
         ToGb18030("汉字，ā"), 4},
        {"region 2 hanzi", "-d " + ShellQuote("亍丌兀丐廿卅丕亘丞鬲孬噩"), ToGb18030("亍丌兀丐廿卅丕亘丞鬲孬噩"), 5},
        {"region switching", "-d " + ShellQuote("汉字信码亍丌兀丐廿卅汉字信码"),
         ToGb18030("汉字信码亍丌兀丐廿卅汉字信码"), 4},
        {"gb18030 two-byte (GBK outside GB 2312)", "-d " + ShellQuote("丂丄丅丆丏丒丗丟丠両丣並"),
         ToGb18030("丂丄丅丆丏丒丗丟丠両丣並"), 6},
        {"gb18030 four-byte U+20000", "-d " + ShellQuote("\xF0\xA0\x80\x80"), "\x95\x32\x82\x36", 7},
        {"gb18030 four-byte emoji", "-d " + ShellQuote("😀"), ToGb18030("😀"), 7},
        {"eci 3", "--eci=3 -d " + ShellQuote("é\\x"), "\\000003\xE9\\\\x", 8},
        {"eci 26", "--eci=26 -d " + ShellQuote("é"), "\\000026\xC3\xA9", 8},
        {"eci 899", "--eci=899 --binary -d AB", "\\000899AB", 8},
        {"eci above 16383", "--eci=20000 --binary -d AB", "\\020000AB", 8},
        {"two eci segments", "--seg1=26,é --eci=3 -d " + ShellQuote("é"), "\\000003\xE9\\000026\xC3\xA9", 8},
    };
    for (const ModeCase& c : cases) {
        // Two sizes, 27 and 35 modules a side, put the same segments through different block
        // layouts.
        for (int version : {3, 7}) {
            const synth::Modules m = hxtest::ZintHanXin(version, 2, 1, c.zint_args);
            // A zint failure must stop the test here, before an empty matrix reaches the decoder.
            ASSERT_GT(m.cols, 0) << c.name << ": zint made no symbol";
            int rc = 0;
            const std::string text = Decode(m, &rc);
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(text, c.expect) << c.name << " (version " << version << ")";
            // A set counts a value as 0 or 1, so repeated segments of the mode still give 1, and
            // other modes may be present beside it.
            EXPECT_EQ(Indicators(m, version).count(c.indicator), 1u)
                << c.name << ": mode " << c.indicator << " not used";
        }
    }
}

}  // namespace
}  // namespace pyxora
