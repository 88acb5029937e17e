// Han Xin function information: version, error-correction level and mask, carried twice in the
// four 17-module bands beside the corner patterns and protected by a Reed-Solomon code over GF(16)
// (7 symbols of 4 bits, 4 check symbols).
#pragma once

#include <cstdint>

namespace pyxora {

inline constexpr int kHanXinBandModules = 17;
inline constexpr int kHanXinFunctionInfoModules = 34;  // two bands
inline constexpr int kHanXinFunctionInfoBits = 28;     // the Reed-Solomon codeword
inline constexpr uint8_t kHanXinAbsentModule = 2;      // a band module outside the image

// Decodes 28 bit values (0/1) in place: version = bits 0-7 as a number minus 20, level = bits 8-9,
// mask = bits 10-11 (each most significant bit first). Returns 0, or -1 when the codeword cannot
// be corrected (then nothing is written).
int DecodeFunctionInfo(uint8_t* bits, int* version, int* level, int* mask);

// Decodes two bands (34 module values: 1 dark, 0 light, 2 absent). Absent values read as 0; with 9
// or more absent values the sequence is rejected. True when the first 28 values decode and the
// version is 1..84; the outputs are written only then.
bool DecodeFunctionBands(const uint8_t* modules, int* version, int* level, int* mask);

}  // namespace pyxora
