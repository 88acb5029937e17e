// Module sampling: one perspective map for small symbols, cell by cell between alignment patterns
// for large ones, the maps through the outer corner, and the edge-line fit of version 1 symbols.
// Every sampler writes a d x d matrix and decodes nothing.
#pragma once

#include <cstdint>

#include "qr/qr_grid.h"

namespace pyxora {

int SampleModules(QrGridFitter* fitter, uint8_t* out);
// The cell-by-cell grid of a version 7 or larger fit once more, from the grey image: each module's
// grey level at its centre against those of its neighbours (ThresholdModules) instead of the
// binarised image's block threshold. For a matrix of the binarised image that did not decode.
int ResampleModulesLocally(const QrGridFitter& fitter, uint8_t* out);
// (w + 2) x (h + 2) grey samples -> w x h modules. darkLevel and lightLevel are the finders' centre
// and light-ring grey levels; a spread of 0 or less turns the contrast floor off.
void ThresholdModules(const uint8_t* samples, int w, int h, uint8_t* out, int darkLevel, int lightLevel);
// The d x d matrix through the perspective map of the four image corners onto the lattice corners
// (half-module units of the grid with a one-module ring: module column i's centre is 2i + 3), grey
// samples thresholded by ThresholdModules. 0 or the map's code.
int SampleThroughQuad(const QrFitBase& base, const QuadCorners& image, const QuadCorners& lattice, int d, uint8_t* out);
int EstimateOuterCorners(const QrFitBase& base, ImagePoint corners[2]);
// One matrix through finder 2, 3, the outer corner and finder 1; 0 or kQrTrialFailed.
int SampleThroughOuterCorner(const QrGridFitter& fitter, ImagePoint corner, int version, uint8_t* out);
// Version 1 through its traced edge lines: mode 2 lines lie on the inner side of the outermost
// module row and column, mode 1 on their outer side. 0 or -1.
int SampleVersion1Edges(const QrGridFitter& fitter, int mode, uint8_t* out);
// Edge points along a probe: 0 with five points, else -1.
int EdgePointsAlongLine(const QrFitBase& base, const LineSegment& direction, ImagePoint start, int mode,
                        ImagePoint points[5], int* gap);
// Grey levels of the finders' centres and light rings (means over the valid finders).
void FinderGreyLevels(const QrFitBase& base, int* dark, int* light);
// Writes the format word of (level, mask) into both format copies of the version's matrix.
void WriteFormatCopies(uint8_t* matrix, int version, const QrFormatResult& format);

}  // namespace pyxora
