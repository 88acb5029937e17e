/*
 * Corrects Reed-Solomon words given as one bit per byte. HxField builds power and logarithm tables
 * for a field of 2^m elements, and the decoder does all its arithmetic through them. A word passes
 * through syndromes, error locator, position search and error values, and is checked again before
 * any bit is written back, so a failed correction leaves the caller's bits unchanged. Two shared
 * decoders serve the function information (m = 4) and the data (m = 8).
 */
#include "hanxin/hx_rs.h"

#include <algorithm>
#include <cstddef>

namespace pyxora {

namespace {

// Coefficients of x^0 .. x^(m-1) of the primitive polynomial of each m, as a bit mask.
int LowTerms(int m)
{
    switch (m) {
    case 5:
        return 0x05;  // x^5 + x^2 + 1
    case 8:
        return 0x63;  // x^8 + x^6 + x^5 + x + 1
    // Serves m = 2, 3, 4, 6 and 7, where this polynomial is primitive; for 5 and 8 it factors,
    // hence their own cases.
    default:
        return 0x03;  // x^m + x + 1
    }
}

}  // namespace

// q_ is computed from m_, so m_ must be declared before it in the class.
HxField::HxField(int m) : m_(std::clamp(m, 2, 8)), q_(1 << m_)
{
    const int high = 1 << (m_ - 1);
    for (int i = 0; i < m_; ++i) exp_[static_cast<std::size_t>(i)] = 1 << i;
    exp_[static_cast<std::size_t>(m_)] = LowTerms(m_);
    // Each power is the one before times x: the top bit is dropped and the low terms are added in
    // its place. For m = 4 the powers run 1, 2, 4, 8, 3, 6, 12, and then (12 ^ 8) * 2 ^ 3 = 11.
    for (int i = m_ + 1; i <= q_ - 2; ++i) {
        const int prev = exp_[static_cast<std::size_t>(i - 1)];
        exp_[static_cast<std::size_t>(i)] =
            prev < high ? prev * 2 : ((prev ^ high) * 2) ^ exp_[static_cast<std::size_t>(m_)];
    }
    exp_[static_cast<std::size_t>(q_ - 1)] = 0;
    for (int i = 0; i < q_ - 1; ++i) log_[static_cast<std::size_t>(exp_[static_cast<std::size_t>(i)])] = i;
    // Zero has no logarithm; q - 1 is only a marker, so multiply and divide must deal with zero
    // before they look anything up.
    log_[0] = q_ - 1;
}

int HxField::multiply(int a, int b) const
{
    a &= q_ - 1;
    b &= q_ - 1;
    if (a == 0 || b == 0) return 0;
    // Logarithms add modulo q - 1: for m = 4, 8 times 2 has exponent 3 + 1 = 4, which is 3.
    return exp_[static_cast<std::size_t>((log_[static_cast<std::size_t>(a)] + log_[static_cast<std::size_t>(b)]) %
                                         (q_ - 1))];
}

int HxField::divide(int a, int b) const
{
    a &= q_ - 1;
    b &= q_ - 1;
    // Division by zero gives -1, which is no field element, so callers must rule it out first.
    if (b == 0) return -1;
    if (a == 0) return 0;
    int d = log_[static_cast<std::size_t>(a)] - log_[static_cast<std::size_t>(b)];
    if (d < 0) d += q_ - 1;
    return exp_[static_cast<std::size_t>(d)];
}

int HxField::power(int i) const
{
    int e = i % (q_ - 1);
    // Negative exponents wrap, so power(-1) is the inverse of power(1); the search and the error
    // values rely on this.
    if (e < 0) e += q_ - 1;
    return exp_[static_cast<std::size_t>(e)];
}

bool ReedSolomonDecoder::correct(uint8_t* bits, int n_bits, int c_bits) const
{
    const HxField& f = field_;
    const int m = f.m();
    const int q = f.q();
    if (bits == nullptr || n_bits < 0 || c_bits < 0) return false;
    // Bits beyond the last whole symbol are ignored and stay as they are.
    const int n = n_bits / m;
    const int c = c_bits / m;
    // Positions are told apart by powers of one element, which has only q - 1 different ones, so
    // longer words are refused: 15 symbols for m = 4, 255 for m = 8.
    if (n > q - 1 || c > q || c > n) return false;
    if (c == 0) return true;

    // Symbols, symbol 0 = coefficient of x^(n-1).
    std::array<int, 256> sym;  // only the first n entries are used
    for (int s = 0; s < n; ++s) {
        int v = 0;
        // The first bit is the highest, so 1, 0, 1, 1 gives 11.
        for (int b = 0; b < m; ++b) v = (v << 1) | (bits[s * m + b] & 1);
        sym[static_cast<std::size_t>(s)] = v;
    }

    // Syndromes S_1 .. S_c (synd[j - 1] = S_j).
    std::array<int, 257> synd;
    bool clean = true;
    for (int j = 1; j <= c; ++j) {
        const int x = f.power(j);
        int acc = 0;
        // Horner's rule evaluates the word at the j-th power; a codeword gives zero for each j
        // from 1 to c.
        for (int s = 0; s < n; ++s) acc = f.multiply(acc, x) ^ sym[static_cast<std::size_t>(s)];
        synd[static_cast<std::size_t>(j - 1)] = acc;
        if (acc != 0) clean = false;
    }
    if (clean) return true;

    // Berlekamp-Massey: error locator lambda (lambda[0] = 1) of degree len.
    std::array<int, 258> lambda;
    std::array<int, 258> prev;
    std::array<int, 258> tmp;
    std::fill_n(lambda.begin(), c + 1, 0);
    std::fill_n(prev.begin(), c + 1, 0);
    lambda[0] = 1;
    prev[0] = 1;
    int len = 0;
    int shift = 1;
    int prev_d = 1;
    for (int r = 0; r < c; ++r) {
        // The discrepancy d tells how far the present locator is from predicting the next
        // syndrome; zero means that it still fits.
        int d = synd[static_cast<std::size_t>(r)];
        for (int i = 1; i <= len; ++i)
            d ^= f.multiply(lambda[static_cast<std::size_t>(i)], synd[static_cast<std::size_t>(r - i)]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const int coef = f.divide(d, prev_d);
        if (2 * len <= r) {
            // The locator must be saved before it changes, because prev has to hold the version
            // from before the latest growth in length. For a single error, step 0 sets lambda[1]
            // to S_1 and step 1 turns it into S_2 / S_1, which is the error's location.
            std::copy_n(lambda.begin(), c + 1, tmp.begin());
            for (int i = 0; i + shift <= c; ++i) {
                lambda[static_cast<std::size_t>(i + shift)] ^= f.multiply(coef, prev[static_cast<std::size_t>(i)]);
            }
            len = r + 1 - len;
            std::copy_n(tmp.begin(), c + 1, prev.begin());
            prev_d = d;
            shift = 1;
        } else {
            for (int i = 0; i + shift <= c; ++i) {
                lambda[static_cast<std::size_t>(i + shift)] ^= f.multiply(coef, prev[static_cast<std::size_t>(i)]);
            }
            ++shift;
        }
    }
    // c check symbols can correct c / 2 errors, so 4 allow for 2; a longer locator means too many
    // errors.
    if (len > c / 2) return false;

    // Chien search over the n positions: a root at alpha^-i means an error at x^i.
    std::array<int, 256> where;  // symbol indices
    std::array<int, 256> power_of;
    int found = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int x = f.power((q - 1) - i);
        int acc = 0;
        for (int k = len; k >= 0; --k) acc = f.multiply(acc, x) ^ lambda[static_cast<std::size_t>(k)];
        if (acc == 0) {
            if (found == len) return false;
            where[static_cast<std::size_t>(found)] = n - 1 - i;
            power_of[static_cast<std::size_t>(found)] = i;
            ++found;
        }
    }
    // Fewer roots than the locator's degree means that it does not describe errors at distinct
    // positions within this word.
    if (found != len) return false;

    // Forney: omega = S(x) * lambda(x) mod x^c, e = omega(X^-1) / lambda'(X^-1).
    std::array<int, 257> omega;
    for (int i = 0; i < c; ++i) {
        int acc = 0;
        for (int k = 0; k <= std::min(i, len); ++k) {
            acc ^= f.multiply(synd[static_cast<std::size_t>(i - k)], lambda[static_cast<std::size_t>(k)]);
        }
        omega[static_cast<std::size_t>(i)] = acc;
    }
    std::array<int, 256> fixed;
    std::copy_n(sym.begin(), n, fixed.begin());
    for (int e = 0; e < found; ++e) {
        // No extra factor is needed in the error value because the syndromes start at the first
        // power.
        const int xinv = f.power(-power_of[static_cast<std::size_t>(e)]);
        int num = 0;
        for (int k = c - 1; k >= 0; --k) num = f.multiply(num, xinv) ^ omega[static_cast<std::size_t>(k)];
        // Formal derivative: only odd powers survive in characteristic 2.
        int den = 0;
        for (int k = len; k >= 1; --k) {
            if (k % 2 == 1) {
                den ^= f.multiply(lambda[static_cast<std::size_t>(k)],
                                  f.power(-power_of[static_cast<std::size_t>(e)] * (k - 1)));
            }
        }
        // A zero derivative has no quotient; without this test the -1 from divide would be mixed
        // into the symbol.
        if (den == 0) return false;
        fixed[static_cast<std::size_t>(where[static_cast<std::size_t>(e)])] ^= f.divide(num, den);
    }

    // The corrected word must be a codeword.
    for (int j = 1; j <= c; ++j) {
        const int x = f.power(j);
        int acc = 0;
        for (int s = 0; s < n; ++s) acc = f.multiply(acc, x) ^ fixed[static_cast<std::size_t>(s)];
        if (acc != 0) return false;
    }
    for (int s = 0; s < n; ++s) {
        for (int b = 0; b < m; ++b)
            bits[s * m + b] = static_cast<uint8_t>((fixed[static_cast<std::size_t>(s)] >> (m - 1 - b)) & 1);
    }
    return true;
}

// The static is built on the first call and then shared; correct is const and keeps its working
// arrays on the stack.
const ReedSolomonDecoder& HanXinFunctionInfoRs()
{
    static const ReedSolomonDecoder decoder(4);
    return decoder;
}

const ReedSolomonDecoder& HanXinDataRs()
{
    static const ReedSolomonDecoder decoder(8);
    return decoder;
}

}  // namespace pyxora
