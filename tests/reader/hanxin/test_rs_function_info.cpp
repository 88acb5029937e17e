// Function information: absent modules and the version range.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hanxin/hx_function_info.h"
#include "hanxin/hx_rs.h"
#include "test_rs_util.h"

namespace pyxora {
namespace {

// The 34 band modules of an information value (version + 20, level, mask packed into 12 bits).
std::array<uint8_t, 34> Modules(int info)
{
    // Splits the 12 bits into three symbols, highest first: version 7, level 2, mask 3 is 27 << 4
    // | 8 | 3 = 0x1BB, giving 1, 11 and 11. Four check symbols bring the word to 28 bits.
    const auto word = hxtest::RsEncode(HanXinFunctionInfoRs().field(), {info >> 8, (info >> 4) & 15, info & 15}, 4);
    const auto bits = hxtest::ToBits(word, 4);
    std::array<uint8_t, 34> out{};
    std::copy(bits.begin(), bits.end(), out.begin());
    return out;
}

TEST(HanXinFunctionInfo, AbsentModulesReadAsLightUpToEight)
{
    const int info = (7 + 20) << 4 | 2 << 2 | 3;  // version 7, level 2, mask 3
    auto mods = Modules(info);
    // Absent: the six unused modules and two modules that are light anyway.
    for (int i = 28; i < 34; ++i) mods[static_cast<std::size_t>(i)] = kHanXinAbsentModule;
    // Only modules that are light already get marked absent. Reading them as light then adds no
    // symbol error, and the number of absent modules is the only thing under test.
    std::vector<int> light;
    for (int i = 0; i < 28; ++i) {
        if (mods[static_cast<std::size_t>(i)] == 0) light.push_back(i);
    }
    ASSERT_GE(light.size(), 3u);
    mods[static_cast<std::size_t>(light[0])] = kHanXinAbsentModule;
    mods[static_cast<std::size_t>(light[1])] = kHanXinAbsentModule;
    int v = 0, l = 0, k = 0;
    // Six and two make eight absent modules, the most that is accepted.
    ASSERT_TRUE(DecodeFunctionBands(mods.data(), &v, &l, &k));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(k, 3);

    mods[static_cast<std::size_t>(light[2])] = kHanXinAbsentModule;  // nine absent
    // The -1 shows that a refused band set leaves the version output untouched.
    v = l = k = -1;
    EXPECT_FALSE(DecodeFunctionBands(mods.data(), &v, &l, &k));
    EXPECT_EQ(v, -1);
}

TEST(HanXinFunctionInfo, VersionOutsideOneTo84IsRejected)
{
    const struct {
        // The byte is version + 20, so 21 and 104 are versions 1 and 84, with 20 and 105 just
        // outside. 255 is the largest value eight bits can hold.
        int version_byte;
        bool ok;
    } cases[] = {{20, false}, {21, true}, {104, true}, {105, false}, {255, false}};
    for (const auto& c : cases) {
        const auto mods = Modules(c.version_byte << 4);
        int v = 0, l = 0, k = 0;
        EXPECT_EQ(DecodeFunctionBands(mods.data(), &v, &l, &k), c.ok) << c.version_byte;
        if (c.ok) {
            EXPECT_EQ(v, c.version_byte - 20);
        }
        // The codeword itself decodes either way.
        std::array<uint8_t, 28> bits{};
        // The range check sits in DecodeFunctionBands. DecodeFunctionInfo only corrects and
        // unpacks the 28 codeword bits, so byte 20 returns success with version 0, and a direct
        // caller has to check the range itself.
        std::copy(mods.begin(), mods.begin() + 28, bits.begin());
        EXPECT_EQ(DecodeFunctionInfo(bits.data(), &v, &l, &k), 0);
        EXPECT_EQ(v, c.version_byte - 20);
    }
}

TEST(HanXinFunctionInfo, ThreeWrongSymbolsFailAndWriteNothing)
{
    auto mods = Modules((30 + 20) << 4 | 1 << 2 | 2);
    // Flips bits 1, 13 and 25, one each in symbols 0, 3 and 6. Three single bits still make three
    // wrong symbols, one more than four check symbols can correct.
    for (int s : {0, 3, 6}) mods[static_cast<std::size_t>(s * 4 + 1)] ^= 1;
    std::array<uint8_t, 28> bits{};
    std::copy(mods.begin(), mods.begin() + 28, bits.begin());
    const auto before = bits;
    // None of the fields can decode to -7, so any write to them would show.
    int v = -7, l = -7, k = -7;
    EXPECT_EQ(DecodeFunctionInfo(bits.data(), &v, &l, &k), -1);
    EXPECT_EQ(v, -7);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(k, -7);
    EXPECT_EQ(bits, before);
}

}  // namespace
}  // namespace pyxora
