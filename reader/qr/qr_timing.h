// The fit through the timing patterns for versions 2 to 6. The plain fit of a small symbol maps
// through the finders' centres and the alignment pattern, or the estimate of its place when the
// search missed it; under strong perspective that estimate lies modules away, and when the symbol's
// outer corner cannot be traced either (a dark surface right beyond the quiet zone) no matrix
// decodes. The timing row and column still show how the modules shrink along the top and left
// sides: their module edges, measured along the first map, and then the finders' ring edges give a
// perspective map by least squares, which places the alignment pattern far better.
#pragma once

#include <cstdint>

#include "qr/qr_grid.h"

namespace pyxora {

// One matrix of the fitter's candidate at its version (2 to 6), for when those of FitAndSample did
// not decode: through the finders' centres and the alignment pattern found near the place the fit
// to the timing patterns gives it (or that place). `firstMap` of the fitter must be set (FitAndSample
// does). 0 with the matrix in out (d x d), else a negative code: the timing row or column does not
// show exactly the alternation expected, or the fit is singular.
int SampleThroughTimingPatterns(QrGridFitter* fitter, uint8_t* out);

}  // namespace pyxora
