// DecodeHanXinSegments on arbitrary data bits: each input byte gives eight bits, most significant
// first, except that the low 3 bits of byte 0 drop that many bits from the end (so every bit
// count is reachable).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hanxin/hx_segments.h"

using namespace pyxora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> bits;
    for (size_t i = 1; i < size; ++i) {
        for (int b = 7; b >= 0; --b) bits.push_back(static_cast<uint8_t>((data[i] >> b) & 1));
    }
    const size_t drop = data[0] & 7;
    bits.resize(bits.size() > drop ? bits.size() - drop : 0);
    // An exact-size heap buffer so reads past the end are caught.
    std::vector<uint8_t> exact(bits.begin(), bits.end());
    std::string text = "x";
    HanXinSegmentList list;
    const int parsed = ParseHanXinSegments(exact.data(), static_cast<int>(exact.size()), &list);
    const int rc = DecodeHanXinSegments(exact.data(), static_cast<int>(exact.size()), &text);
    if (rc != 0 && rc != -10) __builtin_trap();
    if (parsed != 0 && rc == 0) __builtin_trap();
    if (rc == 0 && text.size() != list.length) __builtin_trap();
    if (rc != 0 && text != "x") __builtin_trap();
    return 0;
}
