// Symbols made by zint, drawn into frames at several module sizes and angles, blurred and noised,
// read back through the module's Decode.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "linear/symbologies.h"
#include "linear_test_util.h"

namespace pyxora::linear {
namespace {

using test::AllOn;
using test::DecodeFrame;
using test::DrawLinear;
using test::Render;

struct Case {
    std::string zint;      // arguments after --dump
    std::string expected;  // text the module reports
    int32_t id;
    std::vector<std::pair<std::size_t, int32_t>> words = {};  // block changes
};

std::string Ean(const std::string& twelve)
{
    return twelve + test::Mod10Check(twelve);
}

// Joins texts (GCC 12 warns falsely about a literal prepended to a temporary string).
std::string Cat(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

std::vector<Case> Cases()
{
    std::vector<Case> c = {
        {"-b CODE128 -d 'Code 128'", "]C0Code 128", kIdCode128},
        {"-b CODE128 -d 12345678", "]C012345678", kIdCode128},
        {"-b CODE128 --esc -d 'AB\\x01\\x02CD'",
         "]C0AB\x01\x02"
         "CD",
         kIdCode128},                                                              // set A
        {"-b CODE128 --esc -d 'ab\\x09cd'", "]C0ab\tcd", kIdCode128},              // Shift
        {"-b CODE128 --esc -d 'ab123456\\x01Z'", "]C0ab123456\x01Z", kIdCode128},  // B, C, A
        {"-b GS1_128 -d '[01]09501101530003[10]AB1'",
         "]C10109501101530003"
         "10AB1",
         kIdCode128},
        {"-b CODE128 -d 'x\xc3\xa9y'", "]C0x\xe9y", kIdCode128},  // FNC4 once
        {"-b CODE128 -d '\xc3\xa9\xc3\xa8\xc3\xa0\xc3\xb6\xc3\xbc\xc3\xa4z'", "]C0\xe9\xe8\xe0\xf6\xfc\xe4z",
         kIdCode128},
        {"-b CODE39 -d CODE39", "CODE39", kIdCode39},
        {"-b CODE39 --vers=1 -d 'ABC-12'", "ABC-12", kIdCode39, {{linear_word::kCode39Check, 1}}},
        {"-b EXCODE39 -d 'Ab!'", "Ab!", kIdCode39, {{linear_word::kCode39FullAscii, 1}}},
        {"-b EXCODE39 -d 'Ab!'", "A+B/A", kIdCode39},
        {"-b CODE93 -d 'CODE 93'", "CODE 93", kIdCode93},
        {"-b CODE93 --esc -d 'Ab!\\x40\\x7f'", "Ab!@\x7f", kIdCode93},
        {"-b EANX -d 1234567", "12345670", kIdEan8},
        {"-b EANX -d 9638507", "96385074", kIdEan8},
        {"-b UPCA -d 03600029145", Ean("003600029145"), kIdEan13},
        {"-b C25INTER -d 1234", "1234", kIdInterleaved25},
        {"-b C25INTER -d 1234567890", "1234567890", kIdInterleaved25},
        {"-b C25INTER -d 123456789012345678901234567890", "123456789012345678901234567890", kIdInterleaved25},
        {"-b C25INTER --vers=1 -d 1234567", "1234567", kIdInterleaved25, {{linear_word::kInterleaved25Check, 1}}},
        {"-b ITF14 -d 1234567890123", "12345678901231", kIdInterleaved25},
    };
    for (char d = '0'; d <= '9'; ++d) {
        const std::string twelve = std::string(1, d) + "12345678901";
        c.push_back({Cat({"-b EANX -d ", twelve}), Ean(twelve), kIdEan13});
    }
    for (int len = 4; len <= 28; len += 6) {
        std::string digits;
        for (int i = 0; i < len; ++i) digits += static_cast<char>('0' + (i * 7 + 3) % 10);
        c.push_back({Cat({"-b C25INTER -d ", digits}), digits, kIdInterleaved25});
    }
    for (char s = 'A'; s <= 'D'; ++s)
        c.push_back({Cat({"-b CODABAR -d ", std::string(1, s), "40156", std::string(1, s)}), "40156", kIdCodabar});
    c.push_back({"-b CODABAR -d 'A1-2$3:4/5.6+7B'", "1-2$3:4/5.6+7", kIdCodabar});
    return c;
}

const double kModules[] = {1.5, 2, 3, 5, 8};
const double kAngles[] = {0, 90, 180, 270, 5, -5, 15, -15};

// Grey noise for a frame at `angle`. A long symbol turned a quarter makes a frame as tall as the
// symbol is long, and its many scan columns of noise beside the bars fill the frame's group lists
// before the scan reaches the symbol, so symbols turned a quarter are drawn here without noise
// (EveryModuleSizeAndAngle reads them with noise on frames of camera size).
double NoiseFor(double angle, double sd)
{
    return (angle == 90 || angle == 270) ? 0 : sd;
}

TEST(LinearRoundTrip, ZintSymbolsReadBack)
{
    const std::vector<Case> cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const synth::Modules row = synth::ZintDump(c.zint);
        ASSERT_GT(row.cols, 0) << c.zint;
        Render r;
        r.module = kModules[i % 5];
        if (row.cols * r.module > 2400) r.module = 2;
        if (c.id == kIdCodabar) r.module = std::max(r.module, 2.0);  // narrow elements of 1 pixel are refused
        r.angle = kAngles[i % 8];
        r.blur = r.module >= 3 ? 0.8 : 0.4;
        r.noise = NoiseFor(r.angle, 4);
        LinearParams block = AllOn();
        for (auto [w, v] : c.words) block[w] = v;
        const test::Decoded got = DecodeFrame(DrawLinear(row, r), block.data());
        EXPECT_EQ(got.rc, 0) << c.zint << " module " << r.module << " angle " << r.angle;
        EXPECT_EQ(got.text, c.expected) << c.zint << " module " << r.module << " angle " << r.angle;
        EXPECT_EQ(got.id, c.id) << c.zint;
    }
}

// One Code 128 and one EAN 13 under every module size and angle.
TEST(LinearRoundTrip, EveryModuleSizeAndAngle)
{
    const struct {
        const char* zint;
        const char* text;
    } symbols[] = {{"-b CODE128 -d 'Pyx-42'", "]C0Pyx-42"}, {"-b EANX -d 400638133393", "4006381333931"}};
    for (const auto& s : symbols) {
        const synth::Modules row = synth::ZintDump(s.zint);
        for (double module : kModules)
            for (double angle : kAngles) {
                Render r;
                r.module = module;
                r.angle = angle;
                r.blur = module >= 3 ? 1.0 : 0.5;
                r.noise = 6;
                const LinearParams block = AllOn();
                const test::Decoded got = DecodeFrame(DrawLinear(row, r), block.data());
                EXPECT_EQ(got.text, s.text) << s.zint << " module " << module << " angle " << angle;
            }
    }
}

// UPC A under the EAN 13 and UPC A switches, with a UPC A symbol (an EAN 13 text starting "0") and
// an EAN 13 starting "4".
TEST(LinearRoundTrip, UpcASwitches)
{
    const synth::Modules upc = synth::ZintDump("-b UPCA -d 01234567890");
    const synth::Modules ean = synth::ZintDump("-b EANX -d 400638133393");
    const std::string upcText = Ean("001234567890");
    const struct {
        int32_t ean13, upcA;
        int32_t upcRc, upcId;
        std::string upcOut;
        int32_t eanRc;
    } cases[] = {
        {1, 1, 0, kIdEan13, upcText, 0},
        {1, 0, 0, kIdEan13, upcText, 0},
        {0, 1, 0, kIdUpcA, upcText.substr(1), -547},
        {0, 0, -547, 0, "", -547},
    };
    for (const auto& c : cases) {
        LinearParams block = AllOn();
        block[linear_word::kEan13] = c.ean13;
        block[linear_word::kUpcA] = c.upcA;
        const test::Decoded u = DecodeFrame(DrawLinear(upc, Render{}), block.data());
        EXPECT_EQ(u.rc, c.upcRc) << c.ean13 << c.upcA;
        EXPECT_EQ(u.text, c.upcOut) << c.ean13 << c.upcA;
        EXPECT_EQ(u.id, c.upcId) << c.ean13 << c.upcA;
        const test::Decoded e = DecodeFrame(DrawLinear(ean, Render{}), block.data());
        EXPECT_EQ(e.rc, c.eanRc) << c.ean13 << c.upcA;
        if (c.eanRc == 0) {
            EXPECT_EQ(e.text, "4006381333931");
        }
    }
}

// UPC E check digit of a six-digit body (number system 0), by the UPC A expansion.
char UpcECheck(const std::string& b)
{
    std::string a;
    const char last = b[5];
    if (last <= '2')
        a = b.substr(0, 2) + last + "0000" + b.substr(2, 3);
    else if (last == '3')
        a = b.substr(0, 3) + "00000" + b.substr(3, 2);
    else if (last == '4')
        a = b.substr(0, 4) + "00000" + b.substr(4, 1);
    else
        a = b.substr(0, 5) + "0000" + last;
    return test::Mod10Check(Cat({"0", a}));
}

TEST(LinearRoundTrip, UpcEEveryCheckDigitAndExpansion)
{
    // Bodies whose last digit covers the four expansion forms; enough of them to meet all ten
    // check digits.
    std::vector<std::string> bodies;
    bool checks[10] = {};
    bool forms[4] = {};
    for (int n = 0; n < 100000 && bodies.size() < 14; n += 7) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06d", 123450 + n % 9000);
        const std::string b = buf;
        if ((b[5] == '3' && b[2] < '3') || (b[5] == '4' && b[3] == '0') || (b[5] >= '5' && b[4] == '0')) continue;
        const int check = UpcECheck(b) - '0';
        const int form = b[5] <= '2' ? 0 : b[5] == '3' ? 1 : b[5] == '4' ? 2 : 3;
        if (checks[check] && forms[form]) continue;
        checks[check] = forms[form] = true;
        bodies.push_back(b);
    }
    for (bool c : checks) ASSERT_TRUE(c);
    for (bool f : forms) ASSERT_TRUE(f);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const synth::Modules row = synth::ZintDump(Cat({"-b UPCE -d ", bodies[i]}));
        Render r;
        r.module = kModules[i % 4];
        r.angle = kAngles[i % 8];
        const LinearParams block = AllOn();
        const test::Decoded got = DecodeFrame(DrawLinear(row, r), block.data());
        EXPECT_EQ(got.text, Cat({"0", bodies[i], std::string(1, UpcECheck(bodies[i]))})) << bodies[i];
        EXPECT_EQ(got.id, kIdUpcE);
    }
}

// Codabar is off in the module's own defaults, and a check digit the option verifies is dropped.
TEST(LinearRoundTrip, DefaultsAndOptions)
{
    const synth::Modules codabar = synth::ZintDump("-b CODABAR -d A123B");
    EXPECT_EQ(DecodeFrame(DrawLinear(codabar, Render{}), nullptr).rc, -547);
    const synth::Modules checked = synth::ZintDump("-b CODE39 --vers=1 -d ABC");
    const LinearParams plain = AllOn();
    const std::string raw = DecodeFrame(DrawLinear(checked, Render{}), plain.data()).text;
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw.substr(0, 3), "ABC");
}

// Symbols the switches or the standards refuse give nothing at all.
TEST(LinearRoundTrip, RefusedSymbols)
{
    const struct {
        const char* zint;
        std::vector<std::pair<std::size_t, int32_t>> words;
    } cases[] = {
        {"-b UPCE -d 1123456", {}},                                            // number system 1
        {"-b CODE39 -d ABCY", {{linear_word::kCode39Check, 1}}},               // check of ABC is X
        {"-b C25INTER -d 12345678", {{linear_word::kInterleaved25Check, 1}}},  // check of 1234567 is 0
        {"-b CODE128 -d 'No 128'", {{linear_word::kCode128, 0}}},
    };
    for (const auto& c : cases) {
        LinearParams block = AllOn();
        for (auto [w, v] : c.words) block[w] = v;
        EXPECT_EQ(DecodeFrame(DrawLinear(synth::ZintDump(c.zint), Render{}), block.data()).rc, kLinearNothingDecoded)
            << c.zint;
    }
}

}  // namespace
}  // namespace pyxora::linear
