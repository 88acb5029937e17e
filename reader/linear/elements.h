// What the symbology files share: the base-4 pattern index, the width guard of the character
// readers, the text writer and the digit helpers of the finishing steps, and each symbology's
// table row (defined at the end of its own file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "linear/symbologies.h"

namespace pyxora::linear {

// Lookup tables indexed by module counts 1..4 in base 4, built once.
template<std::size_t N, std::size_t Digits>
struct BaseFourIndex {
    std::array<int16_t, 1u << (2 * Digits)> value{};
    explicit BaseFourIndex(const std::array<int, N>& patterns, bool reversedAsSecondSet = false)
    {
        value.fill(-1);
        for (std::size_t v = 0; v < N; ++v) {
            value[static_cast<std::size_t>(Key(patterns[v], false))] = static_cast<int16_t>(v);
            if (reversedAsSecondSet)
                value[static_cast<std::size_t>(Key(patterns[v], true))] = static_cast<int16_t>(v + N);
        }
    }
    static int Key(int decimal, bool reversed)
    {
        int digits[Digits];
        for (std::size_t i = 0; i < Digits; ++i) {
            digits[Digits - 1 - i] = decimal % 10;
            decimal /= 10;
        }
        int key = 0;
        for (std::size_t i = 0; i < Digits; ++i) key = key * 4 + digits[reversed ? Digits - 1 - i : i] - 1;
        return key;
    }
    // -1 when a count is out of 1..4 or the pattern is unknown.
    int Find(const int* counts) const
    {
        int key = 0;
        for (std::size_t i = 0; i < Digits; ++i) {
            if (counts[i] < 1 || counts[i] > 4) return -1;
            key = key * 4 + counts[i] - 1;
        }
        return value[static_cast<std::size_t>(key)];
    }
};

// Compares each read character's width with the previous one's.
class WidthGuard {
public:
    explicit WidthGuard(double tolerance) : tolerance_(tolerance) {}
    // True when `width` is within the tolerance of the previous character's width.
    bool Accept(int64_t width)
    {
        const bool ok = previous_ <= 0 || !(double(width) > double(previous_) * tolerance_ ||
                                            double(previous_) > double(width) * tolerance_);
        previous_ = width;
        return ok;
    }

private:
    double tolerance_;
    int64_t previous_ = 0;
};

class TextOut {
public:
    TextOut(char* out, int capacity) : out_(out), capacity_(capacity) {}
    bool Put(int byte)
    {
        if (length_ >= capacity_) return false;
        out_[length_++] = static_cast<char>(static_cast<unsigned char>(byte));
        return true;
    }
    bool Put(const char* s)
    {
        for (; *s != '\0'; ++s)
            if (!Put(*s)) return false;
        return true;
    }
    char* data() { return out_; }
    int length() const { return length_; }

private:
    char* out_;
    int capacity_;
    int length_ = 0;
};

// Code 39's character set; Code 93 writes its characters from the same set.
inline constexpr char kCode39Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";

// The character a full-ASCII shift pair gives: '$', '%', '/', '+' (as 0..3) with a letter 0..25.
int FullAsciiByte(int shift, int letter);
// Modulo-10 check over `n` digits, weights alternating from `firstWeight` (1 or 3).
bool Mod10(const int* digits, int n, int firstWeight);
// Writes `n` digits as text; their count, or kFinishRejected when they do not fit.
int PutDigits(const int* digits, int n, char* out, int capacity);

// A start or stop test that takes any character read.
inline bool AnyRead(int v)
{
    return v >= 0;
}

// Pattern lookups on module counts in natural order (see LookupPattern).
int LookupCode128(const int* c, int n, ReadType type);
int LookupCode39(const int* c, int n, ReadType type);
int LookupCode93(const int* c, int n, ReadType type);
int LookupEan(const int* c, int n, ReadType type);
int LookupUpcE(const int* c, int n, ReadType type);
int LookupInterleaved25(const int* c, int n, ReadType type);

// The table rows, one per symbology file.
extern const SymbologyRow kCode128Row;
extern const SymbologyRow kCode39Row;
extern const SymbologyRow kCode93Row;
extern const SymbologyRow kEan13Row;
extern const SymbologyRow kEan8Row;
extern const SymbologyRow kUpcERow;
extern const SymbologyRow kInterleaved25Row;
extern const SymbologyRow kCodabarRow;
extern const SymbologyRow kCodabarOnePixelRow;

}  // namespace pyxora::linear
