// Candidate triples: which finders may belong to one symbol, which is the corner, the module sizes
// along the symbol's edges, the version estimate from the spacing, and the enlarged view that the
// small-module path hands back for symbols with modules under two pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "qr/qr_records.h"

namespace pyxora {

int CheckFinderSpacing(int64_t squaredDistance, double size1, double size2);
double MeasureModuleSize(const QrFinder& finder, const std::vector<QrWindow>& windows, const LineSegment& direction);
// Up to three candidates per triple, six per pair, appended to out; the count or a negative code.
// The finders' module sizes are to be within `sizeRatio` of each other.
int EvaluateTriple(const QrFinder& a, const QrFinder& b, const QrFinder& c, const std::vector<QrWindow>& windows,
                   std::vector<QrTriple>* out, double sizeRatio = kQrTripleSizeRatio);
int EvaluatePair(const QrFinder& a, const QrFinder& b, const std::vector<QrWindow>& windows,
                 std::vector<QrTriple>* out);
int EstimateQrVersion(const QrTriple& candidate);
// True when both edges of a three-finder candidate give the same version, give or take one, and the
// finders one module size: the square of a symbol seen about face-on, rather than three unrelated
// thin finders.
bool EdgesAgreeOnVersion(const QrTriple& candidate);
// How many of `finders` lie well inside the square of a three-finder candidate (more than a fifth
// of the finder spacing from each edge) with about its module size. One symbol's data may by
// chance hold a finder-like square; a triple whose finders come from several symbols of a sheet
// has whole symbols, finders and all, inside it.
int FindersInside(const QrTriple& candidate, const std::vector<QrFinder>& finders);
// The candidate with finders 1 and 3, the two edges and each finder's two module sizes exchanged.
QrTriple MirrorCandidate(const QrTriple& candidate);

int UpscaleTwice(const uint8_t* grey, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stride,
                 uint8_t* out, int32_t outStride);

// A candidate seen through a crop of the image enlarged twice: its own grey and binary images,
// the windows of its relocated finders, and the base and triple to fit in them.
struct QrEnlargedCandidate {
    std::vector<uint8_t> grey;
    std::vector<uint8_t> binary;
    std::vector<QrWindow> windows;
    QrFitBase base;  // points into this record: not to be copied
    QrTriple triple;
    QrEnlargedCandidate() = default;
    QrEnlargedCandidate(const QrEnlargedCandidate&) = delete;
    QrEnlargedCandidate& operator=(const QrEnlargedCandidate&) = delete;
};

// The small-module path: crops the candidate, enlarges it twice, binarises the crop and relocates
// the finders in it. 0, or a negative code (kQrTrialFailed when a finder is not found again).
int EnlargeSmallModules(const QrFitBase& base, const QrTriple& candidate, QrEnlargedCandidate* out);

}  // namespace pyxora
