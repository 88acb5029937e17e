// The fit through the timing patterns. The timing row and column show how the modules shrink along
// the top and left sides under perspective: their module edges, measured along a first map, and
// then the finders' ring edges give a perspective map by least squares, which places alignment
// patterns far better than the grid's estimates. Versions 2 to 6: the plain fit maps through the
// finders' centres and the alignment pattern, or the estimate of its place when the search missed
// it (covered, say); under strong perspective that estimate lies modules away, and when the
// symbol's outer corner cannot be traced either (a dark surface right beyond the quiet zone) no
// matrix decodes. Versions 7 and up: the grid's alignment searches start from evenly spaced
// estimates, which strong perspective carries onto data.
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

// Versions 7 and up, for when the cell-by-cell grid of FitAndSample did not decode: every alignment
// pattern looked for again near the place the fit to the timing patterns gives it, and the grid's
// nodes set to those found (or those places). 0 with the fitter's grid complete for SampleModules,
// else a negative code as above.
int RefitGridThroughTimingPatterns(QrGridFitter* fitter);

}  // namespace pyxora
