// Error correction of the QR format information (BCH (15, 5)) and version information
// (BCH (18, 6), a shortened Golay code).
#pragma once

#include <cstdint>

namespace pyxora {

// Decodes a 15-bit format word whose 0x5412 mask has already been removed (bit 0 = least
// significant). Returns the corrected word (a valid codeword within distance 3 of the input) and
// stores the number of corrected bits in *distance (may be NULL); returns -1 when no codeword lies
// within distance 3.
int DecodeFormatBits(uint32_t bits, int* distance);

// Decodes an 18-bit version word (version number in bits 17..12). Returns the nearest valid word of
// versions 7..40 when it lies within distance 3 of the input, storing that distance in *distance
// (may be NULL); else -1.
int DecodeVersionBits(uint32_t bits, int* distance);

// The valid words, for tests and for encoders of test symbols.
uint32_t EncodeFormatBits(unsigned data5);      // unmasked
uint32_t EncodeVersionBits(unsigned version6);  // version in the high 6 bits

}  // namespace pyxora
