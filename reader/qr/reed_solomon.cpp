#include "qr/reed_solomon.h"

#include <algorithm>

#include "qr/galois.h"

namespace pyxora {
namespace {

constexpr auto& gf = kGf256;

// s[i] = c(alpha^i) for i in 0 .. count - 1; returns true when all are zero. Each non-zero
// coefficient c[j] = alpha^l adds alpha^(l + i j) to s[i]; the exponent steps by j per syndrome.
bool Syndromes(const uint8_t* c, int n, int count, uint8_t* s)
{
    std::fill(s, s + count, 0);
    for (int j = 0; j < n; ++j) {
        if (c[j] == 0) continue;
        int e = gf.log[c[j]];
        for (int i = 0; i < count; ++i) {
            s[i] ^= gf.exp[e];
            e += j;
            if (e >= gf.kOrder) e -= gf.kOrder;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (s[i] != 0) return false;
    }
    return true;
}

}  // namespace

int RsDecodeBlock(uint8_t* c, int n, int k, int maxErrors)
{
    if (c == nullptr || n > gf.kOrder || k < 0 || n - k < 1) return 0;
    const int nsym = n - k;
    const int limit = maxErrors < 0 ? nsym / 2 : std::min(maxErrors, nsym / 2);

    uint8_t s[256];
    if (Syndromes(c, n, nsym, s)) return 1;

    // Berlekamp-Massey: the shortest error locator lambda generating the syndromes.
    uint8_t lambda[256] = {1};
    uint8_t prev[256] = {1};
    uint8_t tmp[256];
    int degree = 0;
    int shift = 1;
    unsigned prevDiscrepancy = 1;
    for (int r = 0; r < nsym; ++r) {
        unsigned d = s[r];
        for (int i = 1; i <= degree; ++i) d ^= gf.Mul(lambda[i], s[r - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const unsigned scale = gf.Div(d, prevDiscrepancy);
        if (2 * degree <= r) {
            std::copy(lambda, lambda + nsym + 1, tmp);
            for (int i = 0; i + shift <= nsym; ++i) lambda[i + shift] ^= gf.Mul(scale, prev[i]);
            degree = r + 1 - degree;
            std::copy(tmp, tmp + nsym + 1, prev);
            prevDiscrepancy = d;
            shift = 1;
        } else {
            for (int i = 0; i + shift <= nsym; ++i) lambda[i + shift] ^= gf.Mul(scale, prev[i]);
            ++shift;
        }
    }
    if (degree > limit) return 0;

    // Chien search over the positions of this (shortened) block: position p is wrong when
    // lambda(alpha^-p) = 0. A locator that does not split into distinct roots inside the block
    // means more errors than it can describe. term[i] holds the exponent of lambda[i] alpha^(-i p),
    // which drops by i per position.
    int positions[128];
    int found = 0;
    int term[256];
    for (int i = 1; i <= degree; ++i) term[i] = lambda[i] != 0 ? gf.log[lambda[i]] : -1;
    for (int p = 0; p < n; ++p) {
        unsigned v = lambda[0];
        for (int i = 1; i <= degree; ++i) {
            if (term[i] < 0) continue;
            v ^= gf.exp[term[i]];
            term[i] -= i;
            if (term[i] < 0) term[i] += gf.kOrder;
        }
        if (v == 0) {
            if (found == degree) return 0;
            positions[found++] = p;
        }
    }
    if (found != degree) return 0;

    // Forney: with the first generator root alpha^0, the magnitude at X = alpha^p is
    // X * omega(X^-1) / lambda'(X^-1), where omega = syndromes * lambda mod x^nsym.
    uint8_t omega[256] = {0};
    for (int i = 0; i < nsym; ++i) {
        unsigned v = 0;
        for (int j = 0; j <= std::min(i, degree); ++j) v ^= gf.Mul(lambda[j], s[i - j]);
        omega[i] = static_cast<uint8_t>(v);
    }
    uint8_t magnitude[128];
    for (int e = 0; e < found; ++e) {
        const int p = positions[e];
        const int inv = (gf.kOrder - p) % gf.kOrder;
        unsigned num = 0;
        for (int i = nsym - 1; i >= 0; --i) num = gf.MulPow(num, inv) ^ omega[i];
        // lambda'(x) keeps the odd terms: sum of lambda[i] x^(i-1) for odd i.
        unsigned den = 0;
        for (int i = degree - (degree % 2 == 0 ? 1 : 0); i >= 1; i -= 2) {
            den = gf.MulPow(gf.MulPow(den, inv), inv) ^ lambda[i];
        }
        if (den == 0) return 0;
        magnitude[e] = static_cast<uint8_t>(gf.MulPow(gf.Div(num, den), p));
        if (magnitude[e] == 0) return 0;  // a root without an error: the locator is inconsistent
    }
    // The corrected block must have zero syndromes: each correction Y at alpha^p removes
    // Y alpha^(p i) from s[i].
    for (int e = 0; e < found; ++e) {
        int x = gf.log[magnitude[e]];
        for (int i = 0; i < nsym; ++i) {
            s[i] ^= gf.exp[x];
            x += positions[e];
            if (x >= gf.kOrder) x -= gf.kOrder;
        }
    }
    for (int i = 0; i < nsym; ++i) {
        if (s[i] != 0) return 0;
    }
    for (int e = 0; e < found; ++e) c[positions[e]] ^= magnitude[e];
    return 1;
}

}  // namespace pyxora
