// Text normalisation of the corpus runners: a wrong normalisation would count good readings as
// wrong or hide wrong ones, so each rule is checked on the byte forms our decoders and the peers
// hand out.
#include <gtest/gtest.h>

#include "corpus_io.h"
#include "runner.h"
#include "text_norm.h"

namespace corpus {
namespace {

TEST(CorpusText, Utf8Validity)
{
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},       {"\xC3\xBC", true},  // ü
        {"\xF0\x9F\x98\x80", true},                       // four bytes
        {"\xE3\x81", false},                              // cut off
        {"\xC0\x80", false},                              // overlong NUL
        {"\xE0\x80\xAF", false},                          // overlong slash
        {"\xED\xA0\x80", false},                          // surrogate
        {"\xF4\x90\x80\x80", false},                      // past U+10FFFF
        {"caf\xE9", false},                               // ISO 8859-1
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// Our DataMatrix texts: bare bytes, GS1 with its separators, and the ECI protocol form.
TEST(CorpusText, DataMatrixBytesAndEciForm)
{
    struct Case {
        std::string raw;
        std::string want;
    };
    const Case cases[] = {
        {"Hello World", "Hello World"},
        {"caf\xE9", "caf\xC3\xA9"},  // no ECI: ISO 8859-1
        {"\xC3\xBC", "\xC3\xBC"},    // valid UTF-8 kept
        {"0109504000059101\x1D"
         "10",
         "0109504000059101\x1D"
         "10"},                                               // GS1 separators stay
        {"]d4\\000003\xB6\\000007\xB6", "\xC2\xB6\xD0\x96"},  // "¶Ж": two ECIs
        {"]d4\\000026a\\\\b", "a\\b"},                        // a doubled backslash is one
        {"]d4plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseDataMatrixText(c.raw), c.want) << c.raw;
}

TEST(CorpusText, QrPrefixesAndEciEscapes)
{
    struct Case {
        std::string raw;
        std::string want;
    };
    const Case cases[] = {
        {"http://example.com", "http://example.com"},
        {"]Q3AC-42", "AC-42"},
        {"]Q3"
         "01095040000591012112345678p901\x1D"
         "10",
         "01095040000591012112345678p901\x1D"
         "10"},
        {"]Q5 37 ABC", "37ABC"},
        {"]Q2\\000026a\\\\b", "a\\b"},  // doubled backslash undone
        {"]Q2\\000026Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},  // UTF-8 by its ECI
        {"]Q2\\000003Gr\xFC\xDF"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},                                                        // ISO 8859-1 by its ECI
        {"]Q2\\000020\x8A\xBF\x8E\x9A", "\xE6\xBC\xA2\xE5\xAD\x97"},  // Shift JIS by its ECI: 漢字
        {"]Q4\\000026x", "x"},
        {"]Q6 37\\000026x", "37x"},
        // A second ECI inside the text switches the character set of what follows.
        {"]Q2\\000003\xFC]Q2\\000026\xC3\xBC", "\xC3\xBC\xC3\xBC"},
        // An ECI without a character set keeps the guess.
        {"]Q2\\000899abc", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseQrText(c.raw), c.want) << c.raw;
}

TEST(CorpusText, QrGuessWithoutEci)
{
    struct Case {
        std::string raw;
        std::string want;
    };
    const Case cases[] = {
        {"\xE6\xBC\xA2", "\xE6\xBC\xA2"},                  // valid UTF-8 is kept
        {"\x8A\xBF\x8E\x9A", "\xE6\xBC\xA2\xE5\xAD\x97"},  // Kanji as Shift JIS: 漢字
        {"\xC3\xDE", "\xEF\xBE\x83\xEF\xBE\x9E"},          // half-width katakana ﾃﾞ
        {"a\\b~\x8A\xBF", "a\\b~\xE6\xBC\xA2"},            // backslash and tilde stay
        {"\xB0\xFE", "\xE5\x89\xA5"},                      // not Shift JIS: GB 2312
        {"caf\xE9", "caf\xC3\xA9"},                        // neither: ISO 8859-1
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseQrText(c.raw), c.want) << c.raw;
}

TEST(CorpusText, KanjiAndChineseBytesGiveBothForms)
{
    // B0 A2 is 阿 in GB 2312 and two half-width katakana in Shift JIS: the text cannot tell which.
    const std::vector<std::string> forms = NormaliseQrTextForms("AD:\xB0\xA2");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0], "AD:\xEF\xBD\xB0\xEF\xBD\xA2");
    EXPECT_EQ(forms[1], "AD:\xE9\x98\xBF");
    // Valid UTF-8 and ECI texts have one form.
    EXPECT_EQ(NormaliseQrTextForms("\xE9\x98\xBF").size(), 1u);
    EXPECT_EQ(NormaliseQrTextForms("]Q2\\000029\xB0\xA2"), std::vector<std::string>{"\xE9\x98\xBF"});
}

TEST(CorpusText, JudgeCountsReadingsAgainstTheAcceptedTexts)
{
    auto reading = [](std::string text, std::vector<std::string> alternatives = {}) {
        Reading r;
        r.text = std::move(text);
        r.alternatives = std::move(alternatives);
        return r;
    };
    struct Case {
        std::vector<Reading> readings;
        Verdict verdict;
        bool wrong;
    };
    const std::vector<std::string> accepted = {"inner", "outer"};
    const Case cases[] = {
        {{}, Verdict::Nothing, false},
        {{reading("inner")}, Verdict::Read, false},
        {{reading("outer")}, Verdict::Read, false},  // a listed second symbol
        {{reading("x", {"inner"})}, Verdict::Read, false},
        {{reading("innerX")}, Verdict::Other, true},
        {{reading("inner"), reading("junk")}, Verdict::Read, true},
    };
    for (const Case& c : cases) {
        Outcome o;
        o.readings = c.readings;
        bool wrong = !c.wrong;
        EXPECT_EQ(Judge(o, accepted, &wrong), c.verdict);
        EXPECT_EQ(wrong, c.wrong);
    }
}

TEST(CorpusText, UpcEExpansion)
{
    struct Case {
        const char* upce;
        const char* upca;
    };
    const Case cases[] = {
        {"01230004", "012000003004"},  // last digit 0..2: d1 d2 d6 0000 d3 d4 d5
        {"01234135", "012300000415"},  // 3: d1 d2 d3 00000 d4 d5
        {"01234346", "012340000036"},  // 4: d1..d4 00000 d5
        {"01234565", "012345000065"},  // 5..9: d1..d5 0000 d6
        {"00123457", "001234000057"}, {"0123456", ""}, {"0123456X", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandUpcE(c.upce), c.upca) << c.upce;
}

TEST(CorpusText, LinearForms)
{
    struct Case {
        LinearKind kind;
        std::string text;
        Bytes bytes;
        std::string want;
    };
    const Case cases[] = {
        {LinearKind::Code128, "]C0Code 128", Bytes::Latin1, "Code 128"},
        {LinearKind::Code128,
         "]C1"
         "0101",
         Bytes::Latin1, "0101"},
        {LinearKind::Code128, "]C2xy", Bytes::Latin1, "]C2xy"},  // kept whole, as the pipeline does
        {LinearKind::Code128,
         "]C0\xF3"
         "1234",
         Bytes::Latin1,
         "\xC3\xB3"
         "1234"},
        {LinearKind::Code128, "\xC3\xB3", Bytes::Utf8, "\xC3\xB3"},
        {LinearKind::Code128, "\xC3\xB3", Bytes::Guess, "\xC3\xB3"},
        {LinearKind::Code128, "\xF3", Bytes::Guess, "\xC3\xB3"},
        {LinearKind::Codabar, "A1234567890A", Bytes::Utf8, "1234567890"},
        {LinearKind::Codabar, "c294/586d", Bytes::Guess, "294/586"},
        {LinearKind::Codabar, "294/586", Bytes::Guess, "294/586"},
        {LinearKind::UpcA, "036602301467", Bytes::Guess, "0036602301467"},
        {LinearKind::UpcA, "0036602301467", Bytes::Utf8, "0036602301467"},
        {LinearKind::UpcE, "01234565", Bytes::Guess, "0012345000065"},
        {LinearKind::UpcE, "0012345000065", Bytes::Utf8, "0012345000065"},
        {LinearKind::Ean13, "5449000039231", Bytes::Guess, "5449000039231"},
        {LinearKind::Ean8, "12345670", Bytes::Guess, "12345670"},  // EAN-8 is not expanded
        {LinearKind::Code39, "A-B", Bytes::Guess, "A-B"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseLinearText(c.kind, c.text, c.bytes), c.want) << c.text;
}

TEST(CorpusText, PaddingRepeatsTheBorder)
{
    Frame f;
    f.width = 2;
    f.height = 1;
    f.pixels = {10, 20};
    const Frame p = PadByRepeatingBorder(f, 4, 3);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 3);
    const std::vector<uint8_t> want = {10, 10, 20, 20, 10, 10, 20, 20, 10, 10, 20, 20};
    EXPECT_EQ(p.pixels, want);
    const Frame big = PadByRepeatingBorder(p, 2, 2);  // never shrinks
    EXPECT_EQ(big.pixels, p.pixels);
}

TEST(CorpusText, TimeQuantiles)
{
    Times t;
    for (double v : {5.0, 1.0, 3.0, 2.0, 4.0}) t.Add(v);
    EXPECT_EQ(t.Median(), 3.0);
    EXPECT_EQ(t.P95(), 5.0);
    EXPECT_EQ(t.Max(), 5.0);
    EXPECT_EQ(Times{}.Median(), 0.0);
}

}  // namespace
}  // namespace corpus
