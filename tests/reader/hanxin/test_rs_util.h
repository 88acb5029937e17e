// A systematic Reed-Solomon encoder for the tests (generator roots alpha^1 .. alpha^c), and bit
// packing helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "hanxin/hx_rs.h"

namespace hxtest {

// Appends c check symbols to `data` (symbol 0 = highest power).
inline std::vector<int> RsEncode(const pyxora::HxField& f, const std::vector<int>& data, int c)
{
    std::vector<int> gen{1};  // highest power first
    for (int i = 1; i <= c; ++i) {
        std::vector<int> next(gen.size() + 1, 0);
        const int root = f.power(i);
        for (std::size_t k = 0; k < gen.size(); ++k) {
            next[k] ^= gen[k];
            next[k + 1] ^= f.multiply(gen[k], root);
        }
        gen = next;
    }
    std::vector<int> rem(static_cast<std::size_t>(c), 0);
    for (int d : data) {
        const int factor = d ^ rem[0];
        for (int k = 0; k + 1 < c; ++k)
            rem[static_cast<std::size_t>(k)] =
                rem[static_cast<std::size_t>(k) + 1] ^ f.multiply(factor, gen[static_cast<std::size_t>(k) + 1]);
        rem[static_cast<std::size_t>(c) - 1] = f.multiply(factor, gen[static_cast<std::size_t>(c)]);
    }
    std::vector<int> word = data;
    word.insert(word.end(), rem.begin(), rem.end());
    return word;
}

inline std::vector<uint8_t> ToBits(const std::vector<int>& symbols, int m)
{
    std::vector<uint8_t> bits;
    for (int s : symbols) {
        for (int b = m - 1; b >= 0; --b) bits.push_back(static_cast<uint8_t>((s >> b) & 1));
    }
    return bits;
}

}  // namespace hxtest
