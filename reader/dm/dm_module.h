// DataMatrix decoder module: zxing-cpp's reader, limited to DataMatrix, behind the common decoder
// table.
#pragma once

#include <cstdint>

#include "decode/module.h"

namespace pyxora {

// Symbology id this module reports for a decoded DataMatrix symbol.
inline constexpr int32_t kSymbologyDataMatrix = 71;

// Time one `Decode` may spend on a frame, in milliseconds. zxing-cpp cannot be stopped inside a
// call, so the limit is looked at between calls: once it is spent no further call is made.
inline constexpr long kDataMatrixTimeLimitMs = 100;

// Largest width or height handed to zxing-cpp, which keeps sizes and row offsets in `int`.
inline constexpr int32_t kDataMatrixMaxSide = 16384;

// The module's table. Its `Decode` takes no parameter block (any block is ignored), checks its
// arguments (results place or image missing -3, bad handle -5, image tag -6, format -8, empty
// image or null pixels -5), and returns 0 with one result, or -2 when no symbol decodes (also for
// an image under 8 pixels wide or high, too small for any symbol, and for a frame without contrast
// anywhere), -5 for a width or height above kDataMatrixMaxSide or a stride whose rows do not fit
// in `int` offsets, -4 when out of memory. Rows are read top to bottom as stored; the stride
// (raised to the width when smaller) gives the row padding. Mirrored symbols read too.
//
// The text is the symbol's bytes as encoded. A symbol with an ECI gives the marked form: "]d4", then
// "\eeeeee" (six digits) at each ECI, and every backslash of the data doubled.
__attribute__((visibility("hidden"))) const DecoderModule* DataMatrix2D_Decoder();

// Switches the time limit on (the default, for live frames) or off (decoding files, where the same
// image must give the same text however busy the machine is). Returns the previous setting.
__attribute__((visibility("hidden"))) bool SetDataMatrixTimeLimit(bool on);

// The clock the time limit reads, in nanoseconds. Null restores the steady clock. Returns the
// previous clock (null for the steady clock).
using DataMatrixClock = int64_t (*)();
__attribute__((visibility("hidden"))) DataMatrixClock SetDataMatrixClock(DataMatrixClock clock);

// The cheap look that lets a frame without a symbol skip zxing-cpp: true when no sampled row or
// column (every kDataMatrixProbeStep pixels, so any symbol is crossed both ways) holds a step of
// kDataMatrixMinStep grey levels across kDataMatrixStepSpan pixels.
inline constexpr int32_t kDataMatrixProbeStep = 8;
inline constexpr int32_t kDataMatrixStepSpan = 3;
inline constexpr int kDataMatrixMinStep = 12;
__attribute__((visibility("hidden"))) bool DataMatrixLooksFlat(const uint8_t* pixels, int32_t width, int32_t height,
                                                               int32_t stride);

// For tests and benchmarks: switches the flat-frame look off (every frame goes to zxing-cpp) or
// back on. Returns the previous setting.
__attribute__((visibility("hidden"))) bool SetDataMatrixFlatCheck(bool on);

}  // namespace pyxora
