// Reed-Solomon decoding for Han Xin Code over GF(2^m), m = 2..8.
//
// Field elements are plain integers 0 .. q - 1 over one `HxField`. Codewords arrive as bit
// sequences (one 0/1 byte per bit, each symbol most significant bit first) and are corrected in
// place. The generator's first root is alpha^1.
#pragma once

#include <array>
#include <cstdint>

namespace pyxora {

class HxField {
public:
    // m outside 2..8 is clamped into that range.
    explicit HxField(int m);

    int m() const { return m_; }
    int q() const { return q_; }

    int add(int a, int b) const { return (a ^ b) & (q_ - 1); }
    // 0 when either operand is 0.
    int multiply(int a, int b) const;
    // -1 when b is 0; 0 when a is 0.
    int divide(int a, int b) const;
    // alpha^i for any integer i (negative powers included).
    int power(int i) const;
    // log_alpha(a) for a != 0; q - 1 for 0.
    int logarithm(int a) const { return log_[static_cast<std::size_t>(a & (q_ - 1))]; }

private:
    int m_;
    int q_;
    std::array<int, 256> exp_{};  // exp_[i] = alpha^i for i < q - 1, exp_[q - 1] = 0
    std::array<int, 256> log_{};  // log_[exp_[i]] = i, log_[0] = q - 1
};

class ReedSolomonDecoder {
public:
    explicit ReedSolomonDecoder(int m) : field_(m) {}

    const HxField& field() const { return field_; }

    // Corrects a codeword of n_bits / m symbols whose last c_bits / m symbols are check symbols;
    // symbol 0 is the coefficient of the highest power. Returns true when the word was clean or has
    // been corrected (the bits rewritten), false when it cannot be corrected or the sizes do not fit
    // the field (more than q - 1 symbols, more than q check symbols, more check symbols than symbols);
    // on false the bits are unchanged. Holds no state between calls, so one decoder may be shared.
    bool correct(uint8_t* bits, int n_bits, int c_bits) const;

private:
    HxField field_;
};

// The shared decoders: GF(16) (x^4 + x + 1) for the function information and GF(256)
// (x^8 + x^6 + x^5 + x + 1) for the data blocks. Built once, on first use, thread-safely.
const ReedSolomonDecoder& HanXinFunctionInfoRs();
const ReedSolomonDecoder& HanXinDataRs();

}  // namespace pyxora
