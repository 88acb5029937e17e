// DataMatrix decoder module: libdmtx behind the common decoder table.
#pragma once

#include <cstdint>

#include "decode/module.h"

namespace pyxora {

// Symbology id this module reports for a decoded DataMatrix symbol.
inline constexpr int32_t kSymbologyDataMatrix = 71;

// Time one `Decode` may spend searching a frame for symbol regions, in milliseconds.
inline constexpr long kDataMatrixTimeLimitMs = 100;

// The module's table. Its `Decode` takes no parameter block (any block is ignored), checks its
// arguments (results place or image missing -3, bad handle -5, image tag -6, format -8, empty
// image -5), and returns 0 with one result, -2 when no symbol decodes within the time limit (or the
// image is under 8 pixels wide or high, too small for any symbol), or
// -4 when out of memory. Rows are read top to bottom as stored; the stride (raised to the width
// when smaller) gives the row padding.
__attribute__((visibility("hidden"))) const DecoderModule* DataMatrix2D_Decoder();

}  // namespace pyxora
