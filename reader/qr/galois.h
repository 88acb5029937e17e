// Binary extension fields GF(2^m) with fixed log and power tables, built at compile time.
//
// Products and quotients add and subtract logarithms; the power table is doubled so that the sum
// of two logarithms needs no reduction, and larger exponents are folded (the field order is
// 2^m - 1, so adding the high bits to the low bits keeps the value modulo the order).
#pragma once

#include <array>
#include <cstdint>

namespace pyxora {

template<int kBits, unsigned kPoly>
struct GaloisField {
    static constexpr int kSize = 1 << kBits;
    static constexpr int kOrder = kSize - 1;

    std::array<uint16_t, 2 * kSize> exp{};  // exp[i] = alpha^i, for i in 0 .. 2 * kOrder
    std::array<uint16_t, kSize> log{};      // log[alpha^i] = i; log[0] is unused

    constexpr GaloisField()
    {
        unsigned x = 1;
        for (int i = 0; i < kOrder; ++i) {
            exp[i] = static_cast<uint16_t>(x);
            log[x] = static_cast<uint16_t>(i);
            x <<= 1;
            if (x & kSize) x ^= kPoly;
        }
        for (int i = kOrder; i < 2 * kSize; ++i) exp[i] = exp[i - kOrder];
    }

    // Exponent folded into 0 .. kOrder - 1.
    static constexpr int Fold(unsigned e)
    {
        while (e > static_cast<unsigned>(kOrder)) e = (e & kOrder) + (e >> kBits);
        return e == static_cast<unsigned>(kOrder) ? 0 : static_cast<int>(e);
    }
    constexpr unsigned Pow(unsigned e) const { return exp[Fold(e)]; }
    constexpr unsigned Mul(unsigned a, unsigned b) const { return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]]; }
    // b must not be 0.
    constexpr unsigned Div(unsigned a, unsigned b) const { return a == 0 ? 0 : exp[log[a] + kOrder - log[b]]; }
    // a * alpha^e for 0 <= e <= kOrder.
    constexpr unsigned MulPow(unsigned a, int e) const { return a == 0 ? 0 : exp[log[a] + e]; }
};

// Codewords: x^8 + x^4 + x^3 + x^2 + 1, alpha = 2.
inline constexpr GaloisField<8, 0x11D> kGf256{};
// Format information: x^4 + x + 1.
inline constexpr GaloisField<4, 0x13> kGf16{};
// Version information: x^11 + x^2 + 1.
inline constexpr GaloisField<11, 0x805> kGf2048{};

}  // namespace pyxora
