#include "qr/bch.h"

#include <bit>

#include "qr/galois.h"

namespace pyxora {
namespace {

constexpr uint32_t kFormatGenerator = 0x537;    // x^10 + x^8 + x^5 + x^4 + x^2 + x + 1
constexpr uint32_t kVersionGenerator = 0x1F25;  // x^12 + x^11 + x^10 + x^9 + x^8 + x^5 + x^2 + 1

constexpr uint32_t PolyRemainder(uint32_t value, uint32_t generator, int degree)
{
    for (int bit = 31; bit >= degree; --bit) {
        if (value & (1u << bit)) value ^= generator << (bit - degree);
    }
    return value;
}

constexpr int kFormatSyndromes = 6;  // roots alpha^1 .. alpha^6: designed distance 7

// S_j = sum over set bits k of alpha^(j k), j = 1..6.
bool FormatSyndromes(uint32_t bits, unsigned s[kFormatSyndromes + 1])
{
    constexpr auto& gf = kGf16;
    bool clean = true;
    for (int j = 1; j <= kFormatSyndromes; ++j) {
        unsigned v = 0;
        for (int k = 0; k < 15; ++k) {
            if (bits & (1u << k)) v ^= gf.Pow(static_cast<unsigned>(j * k));
        }
        s[j] = v;
        clean = clean && v == 0;
    }
    return clean;
}

// Nearest-word table of versions 7..40, built once at compile time.
struct VersionWords {
    uint32_t word[34] = {};
    constexpr VersionWords()
    {
        for (unsigned v = 7; v <= 40; ++v) {
            word[v - 7] = (v << 12) | PolyRemainder(v << 12, kVersionGenerator, 12);
        }
    }
};
constexpr VersionWords kVersionWords{};

// The version decoder's clean-word check relies on beta = alpha^89 being a root of the generator.
constexpr bool BetaIsGeneratorRoot()
{
    unsigned v = 0;
    for (unsigned i = 0; i <= 12; ++i) {
        if (kVersionGenerator & (1u << i)) v ^= kGf2048.Pow(89u * i);
    }
    return v == 0;
}
static_assert(BetaIsGeneratorRoot());

}  // namespace

uint32_t EncodeFormatBits(unsigned data5)
{
    const uint32_t d = (data5 & 0x1F) << 10;
    return d | PolyRemainder(d, kFormatGenerator, 10);
}

uint32_t EncodeVersionBits(unsigned version6)
{
    const uint32_t d = (version6 & 0x3F) << 12;
    return d | PolyRemainder(d, kVersionGenerator, 12);
}

int DecodeFormatBits(uint32_t bits, int* distance)
{
    constexpr auto& gf = kGf16;
    if (bits >> 15) return -1;
    unsigned s[kFormatSyndromes + 1];
    if (FormatSyndromes(bits, s)) {
        if (distance) *distance = 0;
        return static_cast<int>(bits);
    }

    // Berlekamp-Massey over S1..S6.
    unsigned lambda[kFormatSyndromes + 1] = {1};
    unsigned prev[kFormatSyndromes + 1] = {1};
    int degree = 0;
    int shift = 1;
    unsigned prevDiscrepancy = 1;
    for (int r = 0; r < kFormatSyndromes; ++r) {
        unsigned d = s[r + 1];
        for (int i = 1; i <= degree; ++i) d ^= gf.Mul(lambda[i], s[r + 1 - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const unsigned scale = gf.Div(d, prevDiscrepancy);
        unsigned saved[kFormatSyndromes + 1];
        for (int i = 0; i <= kFormatSyndromes; ++i) saved[i] = lambda[i];
        for (int i = 0; i + shift <= kFormatSyndromes; ++i) lambda[i + shift] ^= gf.Mul(scale, prev[i]);
        if (2 * degree <= r) {
            degree = r + 1 - degree;
            for (int i = 0; i <= kFormatSyndromes; ++i) prev[i] = saved[i];
            prevDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (degree > 3) return -1;

    // Chien search: bit k is wrong when lambda(alpha^-k) = 0. Every root must be found.
    uint32_t flips = 0;
    int roots = 0;
    for (int k = 0; k < 15; ++k) {
        const unsigned inv = static_cast<unsigned>((15 - k) % 15);
        unsigned v = 0;
        for (int i = degree; i >= 0; --i) v = gf.Mul(v, gf.Pow(inv)) ^ lambda[i];
        if (v == 0) {
            flips |= 1u << k;
            ++roots;
        }
    }
    if (roots != degree) return -1;
    const uint32_t corrected = bits ^ flips;
    if (!FormatSyndromes(corrected, s)) return -1;
    if (distance) *distance = roots;
    return static_cast<int>(corrected);
}

int DecodeVersionBits(uint32_t bits, int* distance)
{
    constexpr auto& gf = kGf2048;
    if (bits >> 18) return -1;
    // Fast path for a clean word: beta = alpha^89 has order 23 and is a root of every codeword, as is
    // 1 (even weight); the version number must then be 7..40.
    unsigned s1 = 0;
    for (int i = 0; i < 18; ++i) {
        if (bits & (1u << i)) s1 ^= gf.Pow(89u * static_cast<unsigned>(i));
    }
    const unsigned version = bits >> 12;
    if (s1 == 0 && std::popcount(bits) % 2 == 0 && version >= 7 && version <= 40) {
        if (distance) *distance = 0;
        return static_cast<int>(bits);
    }
    // Otherwise the nearest valid word; the valid words are at least 8 apart, so one within
    // distance 3 is the only one.
    for (uint32_t word : kVersionWords.word) {
        const int d = std::popcount(word ^ bits);
        if (d <= 3) {
            if (distance) *distance = d;
            return static_cast<int>(word);
        }
    }
    return -1;
}

}  // namespace pyxora
