// Finishing steps: settled character values in, checks and the text out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linear/symbologies.h"

namespace pyxora::linear {
namespace {

// Feeds lists of symbol values straight to the finishing step of the linear symbologies and
// compares the code and text that come back, so no image is needed. Finish looks up the row of a
// symbology, runs its finishing operation and packs the outcome into a Finished. The Code 128 and
// Code 93 builders append correct check characters, which lets a case fail for the one fault it
// was built with; Code 39 cases spell out their check character themselves. The tests share no
// state.
struct Finished {
    // Zero on success, otherwise the negative value returned by the finishing step.
    int code;
    std::string text;
};

Finished Finish(Symbology s, const std::vector<int>& values, FinishOptions options = {})
{
    // The buffer is sized from the number of values before the call, because one value can add
    // more than one character or none.
    std::vector<char> out(static_cast<std::size_t>(TextCapacity(static_cast<int>(values.size()))));
    const int n = Row(s).ops.finish(values.data(), static_cast<int>(values.size()), options, out.data(),
                                    static_cast<int>(out.size()));
    // A result of zero or more is the text length, so the string is built from that length and
    // keeps embedded NULs.
    return {n < 0 ? n : 0, n < 0 ? "" : std::string(out.data(), static_cast<std::size_t>(n))};
}

// Start value and data values with the mod-103 check character appended.
std::vector<int> Code128(int start, std::vector<int> data)
{
    int sum = start;
    // The start value and the first data value both have weight 1. For start 105 and data 12, 34
    // the sum is 105 + 12 + 68 = 185, and the check is 185 % 103 = 82. The sum must be taken
    // before the start value is inserted, or the weights would shift.
    for (std::size_t i = 0; i < data.size(); ++i) sum += static_cast<int>(i + 1) * data[i];
    data.insert(data.begin(), start);
    data.push_back(sum % 103);
    return data;
}

constexpr int kStartA = 103, kStartB = 104, kStartC = 105;
constexpr int kShift = 98, kCodeC = 99, kFnc1 = 102;
// The meaning of a value depends on the current set: 100 is FNC4 in set B but Code B in set A.
constexpr int kFnc4B = 100, kFnc4A = 101, kCodeBInA = 100;

TEST(LinearFinish, Code128)
{
    // Literals are split after a hex escape where the next letter would otherwise be read as
    // another hex digit, and the text with a NUL gives its length. In the latched FNC4 case, a
    // single FNC4 releases just one character: 35 comes out as plain C, while 36 is raised by 128
    // again to 0xc4.
    const struct {
        const char* what;
        std::vector<int> values;
        int code;
        std::string text;
    } cases[] = {
        {"set C pairs", Code128(kStartC, {12, 34}), 0, "]C01234"},
        {"FNC1 first", Code128(kStartC, {kFnc1, 12, 34}), 0, "]C11234"},
        {"FNC1 second", Code128(kStartB, {33, kFnc1, 34}), 0, "]C2AB"},
        {"FNC1 third", Code128(kStartB, {33, 34, kFnc1, 35}), 0,
         std::string("]C0AB\x1d"
                     "C")},
        {"set A controls and a NUL", Code128(kStartA, {33, 73, 64, 95}), 0, std::string("]C0A\t\0\x1f", 7)},
        {"Shift from B to A", Code128(kStartB, {65, kShift, 73, 66}), 0, "]C0a\tb"},
        {"Shift from A to B", Code128(kStartA, {33, kShift, 65, 34}), 0, "]C0AaB"},
        {"Code C from A, Code B from A", Code128(kStartA, {33, kCodeC, 12, 100, 65}), 0, "]C0A12a"},
        {"Code A and Code B from C", Code128(kStartC, {12, 101, 73, 99, 34, 100, 65}), 0, "]C012\t34a"},
        {"FNC4 once in B", Code128(kStartB, {kFnc4B, 33, 34}), 0,
         "]C0\xc1"
         "B"},
        {"FNC4 once in A", Code128(kStartA, {kFnc4A, 33, 34}), 0,
         "]C0\xc1"
         "B"},
        {"FNC4 latched, released once, ended",
         Code128(kStartB, {kFnc4B, kFnc4B, 33, 34, kFnc4B, 35, 36, kFnc4B, kFnc4B, 37}), 0,
         "]C0\xc1\xc2"
         "C\xc4"
         "E"},
        {"Shift as the last data character", Code128(kStartB, {33, kShift}), kFinishBadShift, ""},
        {"Shift before a function value", Code128(kStartB, {33, kShift, kCodeBInA, 34}), kFinishBadShift, ""},
        {"wrong check", {kStartB, 33, 34, 0}, kFinishRejected, ""},
        {"no start value", {33, 33, 34, 0}, kFinishRejected, ""},
    };
    for (const auto& c : cases) {
        const Finished f = Finish(kCode128, c.values);
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_EQ(f.text, c.text) << c.what;
    }
}

// Code 39 values of a text of the plain alphabet.
std::vector<int> Code39(const std::string& text)
{
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    std::vector<int> v;
    // The value is the position in the alphabet, so A is 10 and $ is 39. The text must stay within
    // these 43 characters.
    for (char c : text) v.push_back(static_cast<int>(alphabet.find(c)));
    return v;
}

TEST(LinearFinish, Code39)
{
    FinishOptions plain, ascii, check;
    ascii.code39FullAscii = true;
    check.code39Check = true;
    // The check is taken over the symbol's own characters: ABC-1 sums to 70, and 70 % 43 = 27 is
    // R. For $A it is 49 % 43 = 6, before the pair becomes one control character.
    const struct {
        const char* what;
        std::string symbol;
        FinishOptions options;
        int code;
        std::string text;
    } cases[] = {
        {"plain", "A$B", plain, 0, "A$B"},
        {"full ASCII", "A$B", ascii, 0, "A\x02"},
        {"full ASCII pairs", "+A/A/Z%U%V%T", ascii, 0, std::string("a!:\0@\x7f", 6)},
        {"shift without a letter", "A$1", ascii, kFinishRejected, ""},
        {"shift last", "AB+", ascii, kFinishRejected, ""},
        {"check character",
         "ABC-1" + std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"[(10 + 11 + 12 + 36 + 1) % 43]), check,
         0, "ABC-1"},
        {"wrong check character", "ABC-1X", check, kFinishRejected, ""},
        {"check computed before the expansion",
         "$A" + std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"[(39 + 10) % 43]),
         FinishOptions{true, true, false}, 0, "\x01"},
    };
    for (const auto& c : cases) {
        const Finished f = Finish(kCode39, Code39(c.symbol), c.options);
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_EQ(f.text, c.text) << c.what;
    }
}

// Code 93 values with both check characters appended.
std::vector<int> Code93(std::vector<int> data)
{
    // Weights run from the last value leftwards. The second pass includes the check appended by
    // the first, so the order 20, 15 matters. Data 10, 44, 5 gives 123 % 47 = 29, then 211 % 47 =
    // 23.
    for (int maxWeight : {20, 15}) {
        int sum = 0;
        for (int i = static_cast<int>(data.size()) - 1, w = 1; i >= 0; --i, w = w == maxWeight ? 1 : w + 1)
            sum += w * data[static_cast<std::size_t>(i)];
        data.push_back(sum % 47);
    }
    return data;
}

TEST(LinearFinish, Code93)
{
    const std::vector<int> good = Code93({12, 24, 13, 14, 38, 9, 3, 45, 10, 43, 10, 46, 25, 44, 21});
    EXPECT_EQ(Finish(kCode93, good).text, "CODE 93!\x01p\\");  // (/)A ($)A (+)P (%)L
    std::vector<int> long_text(25, 1);
    EXPECT_EQ(Finish(kCode93, Code93(long_text)).text, std::string(25, '1'));  // weights wrap at 20 and 15
    std::vector<int> badC = good;
    // The modulus keeps the altered value within 0 to 46, so it is refused as a wrong check and
    // not as an impossible value.
    badC[badC.size() - 2] = (badC[badC.size() - 2] + 1) % 47;
    EXPECT_EQ(Finish(kCode93, badC).code, kFinishRejected);
    // Here the first check character is still right, so only the second can cause the refusal.
    std::vector<int> badK = good;
    badK.back() = (badK.back() + 1) % 47;
    EXPECT_EQ(Finish(kCode93, badK).code, kFinishRejected);
    // Both check characters are correct in these two cases, so the code must be the bad shift one.
    // A shift in last place must not take the check character after it as its partner.
    EXPECT_EQ(Finish(kCode93, Code93({10, 44, 5})).code, kFinishBadShift);  // (%) followed by a digit
    EXPECT_EQ(Finish(kCode93, Code93({10, 44})).code, kFinishBadShift);     // (%) last
}

TEST(LinearFinish, EanAndUpc)
{
    // A digit read in set B is given as the digit plus 10, so 18 is an 8 in set B. EAN 13 gets its
    // leading digit from the pattern of sets in the left half, and UPC E confirms its check digit
    // the same way. In the last case the parity BABBAA does match check 4, so the refusal comes
    // from the third digit 2.
    const struct {
        const char* what;
        Symbology s;
        std::vector<int> values;
        int code;
        std::string text;
    } cases[] = {
        // 4 006381 333931: parity ABAABB.
        {"EAN 13", kEan13, {0, 10, 6, 3, 18, 11, 3, 3, 3, 9, 3, 1}, 0, "4006381333931"},
        {"EAN 13 leading 0", kEan13, {0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2}, 0, "0036000291452"},
        {"EAN 13 wrong check", kEan13, {0, 10, 6, 3, 18, 11, 3, 3, 3, 9, 3, 2}, kFinishRejected, ""},
        {"EAN 13 parity of no digit", kEan13, {10, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3, 1}, kFinishRejected, ""},
        {"EAN 13 set B in the right half", kEan13, {0, 10, 6, 3, 18, 11, 3, 3, 3, 19, 3, 1}, kFinishRejected, ""},
        {"EAN 8", kEan8, {1, 2, 3, 4, 5, 6, 7, 0}, 0, "12345670"},
        {"EAN 8 wrong check", kEan8, {1, 2, 3, 4, 5, 6, 7, 1}, kFinishRejected, ""},
        {"EAN 8 set B digit", kEan8, {1, 2, 3, 14, 5, 6, 7, 0}, kFinishRejected, ""},
        // 0 123456 check 5: parity BAABBA.
        {"UPC E", kUpcE, {11, 2, 3, 14, 15, 6}, 0, "01234565"},
        {"UPC E number system 1", kUpcE, {1, 12, 13, 4, 5, 16}, kFinishRejected, ""},
        {"UPC E wrong parity for the check", kUpcE, {11, 2, 13, 14, 15, 6}, kFinishRejected, ""},
        // 0 654303 expands to 0 65400000 30, check 2: parity BBAABA.
        {"UPC E last digit 3", kUpcE, {16, 15, 4, 3, 10, 3}, 0, "06543032"},
        {"UPC E last digit 3 with third digit 2", kUpcE, {16, 5, 12, 13, 0, 3}, kFinishRejected, ""},
    };
    for (const auto& c : cases) {
        const Finished f = Finish(c.s, c.values);
        EXPECT_EQ(f.code, c.code) << c.what;
        EXPECT_EQ(f.text, c.text) << c.what;
    }
}

TEST(LinearFinish, InterleavedAndCodabar)
{
    FinishOptions check;
    check.interleaved25Check = true;
    // 1234567 with check 0: 3*1 + 2 + 3*3 + 4 + 3*5 + 6 + 3*7 = 60.
    EXPECT_EQ(Finish(kInterleaved25, {1, 2, 3, 4, 5, 6, 7, 0}, check).text, "1234567");
    // The sum of 60 calls for check 0, so 3 is refused; without the option the same 3 is kept as
    // data.
    EXPECT_EQ(Finish(kInterleaved25, {1, 2, 3, 4, 5, 6, 7, 3}, check).code, kFinishRejected);
    EXPECT_EQ(Finish(kInterleaved25, {1, 2, 3, 4, 5, 6, 7, 3}).text, "12345673");
    // Codabar values arrive without their start and stop characters; value 10 is the dash.
    EXPECT_EQ(Finish(kCodabar, {1, 2, 10, 3}).text, "12-3");
    EXPECT_EQ(Finish(kCodabar, {1, 16, 3}).code, kFinishRejected);  // a start character inside
}

}  // namespace
}  // namespace pyxora::linear
