/*
 * Turns sampled band modules into symbol parameters: modules are reduced to bits, the Reed-Solomon
 * step repairs those bits in place, and the number fields are then cut from the result.
 */
#include "hanxin/hx_function_info.h"

#include <array>

#include "hanxin/hx_rs.h"
#include "hanxin/hx_tables.h"

namespace pyxora {

namespace {

int ReadNumber(const uint8_t* bits, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | (bits[i] & 1);
    return v;
}

}  // namespace

int DecodeFunctionInfo(uint8_t* bits, int* version, int* level, int* mask)
{
    if (bits == nullptr) return -1;
    if (!HanXinFunctionInfoRs().correct(bits, kHanXinFunctionInfoBits, 16)) return -1;
    // Must follow the correction, since it reads the repaired bits; 00011001 is 25, giving version
    // 5.
    if (version != nullptr) *version = ReadNumber(bits, 8) - 20;
    if (level != nullptr) *level = ReadNumber(bits + 8, 2);
    if (mask != nullptr) *mask = ReadNumber(bits + 10, 2);
    return 0;
}

bool DecodeFunctionBands(const uint8_t* modules, int* version, int* level, int* mask)
{
    if (modules == nullptr) return false;
    std::array<uint8_t, kHanXinFunctionInfoModules> bits{};
    int absent = 0;
    for (int i = 0; i < kHanXinFunctionInfoModules; ++i) {
        if (modules[i] == kHanXinAbsentModule) {
            ++absent;
            bits[static_cast<std::size_t>(i)] = 0;
        } else {
            bits[static_cast<std::size_t>(i)] = modules[i] != 0 ? 1 : 0;
        }
    }
    // Counts gaps over all 34 modules, so absent ones in the last six, which are never decoded,
    // still use up the limit.
    if (absent >= 9) return false;
    int v = 0, l = 0, k = 0;
    if (DecodeFunctionInfo(bits.data(), &v, &l, &k) != 0) return false;
    // Eight bits minus 20 span -20 to 235, so a correctable codeword can still carry an impossible
    // version.
    if (v < 1 || v > kHanXinVersionCount) return false;
    if (version != nullptr) *version = v;
    if (level != nullptr) *level = l;
    if (mask != nullptr) *mask = k;
    return true;
}

}  // namespace pyxora
