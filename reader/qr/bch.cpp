#include "qr/bch.h"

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

// Set bits of a word of at most 32 bits, without a call into the runtime (the build targets no
// population-count instruction).
constexpr int BitCount(uint32_t v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// The 32 format words, built once at compile time.
struct FormatWords {
    uint32_t word[32] = {};
    constexpr FormatWords()
    {
        for (unsigned d = 0; d < 32; ++d) word[d] = (d << 10) | PolyRemainder(d << 10, kFormatGenerator, 10);
    }
};
constexpr FormatWords kFormatWords{};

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
    if (bits >> 15) return -1;
    // The format words are at least 7 apart, so a word within distance 3 is the only one: the
    // nearest word is what a bounded-distance BCH decoder gives, at a fraction of its work.
    for (uint32_t word : kFormatWords.word) {
        const int d = BitCount(word ^ bits);
        if (d <= 3) {
            if (distance) *distance = d;
            return static_cast<int>(word);
        }
    }
    return -1;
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
    if (s1 == 0 && BitCount(bits) % 2 == 0 && version >= 7 && version <= 40) {
        if (distance) *distance = 0;
        return static_cast<int>(bits);
    }
    // Otherwise the nearest valid word; the valid words are at least 8 apart, so one within
    // distance 3 is the only one.
    for (uint32_t word : kVersionWords.word) {
        const int d = BitCount(word ^ bits);
        if (d <= 3) {
            if (distance) *distance = d;
            return static_cast<int>(word);
        }
    }
    return -1;
}

}  // namespace pyxora
