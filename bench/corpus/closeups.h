// Close-ups for the linear corpus runner: EAN-13, UPC-A, UPC-E and EAN-8 symbols whose bars fill a
// frame 240 pixels high, drawn in memory from zint's bars.
#pragma once

#include "runner.h"

namespace corpus {

// Adds the set "closeups" to `runner`: per symbology 60 frames (15 with `quick`), each with modules
// of 1.0 to 1.8 pixels, bars touching both sides of the frame or 2 to 5 modules of quiet zone, and
// as often as not a bright blob of glare over part of the bars and a bend (a sine of up to 4
// pixels down the height), lightly blurred and noised. The frame is as wide as the symbol and its
// quiet zone: at these module sizes even an EAN-13 is narrower than 240 pixels.
void CloseupSet(Runner &runner, bool quick);

}  // namespace corpus
