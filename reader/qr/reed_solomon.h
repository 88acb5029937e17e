// Reed-Solomon decoding over GF(256) for codes whose generator has the roots alpha^0 .. alpha^(n-k-1)
// (the QR Code and Han Xin convention).
#pragma once

#include <cstdint>

namespace pyxora {

// Corrects the block in place. c[i] is the coefficient of x^i: the error-correction codewords,
// last first, take degrees 0 .. n - k - 1 and the data codewords, last first, the degrees above.
// At most maxErrors wrong codewords are corrected (a negative value means (n - k) / 2); all n - k
// syndromes still take part in detecting errors.
// Returns 1 when the block is clean or was corrected, 0 when it cannot be corrected within that
// limit (the block is then left as it was) or the arguments are unusable (n above 255, k < 0,
// n - k below 1).
int RsDecodeBlock(uint8_t* c, int n, int k, int maxErrors = -1);

}  // namespace pyxora
