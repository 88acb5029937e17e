// The grid fit of one candidate at one version: the alignment grid that carries module coordinates
// onto the image, and FitAndSample, which hands the sampled matrices to the driver undecoded.
#pragma once

#include <cstdint>
#include <vector>

#include "qr/qr_records.h"

namespace pyxora {

struct QrGridFitter {
    QrFitBase base;
    QrFormatResult format;  // from the format check
    int version = 0;
    int n = 0;
    QrGridNode nodes[7 * 7];
    // Versions 2 to 6: the image points of finder 2, finder 3, the alignment pattern (or its
    // estimate) and finder 1 that the plain fit sampled through; `firstMapSet` once they are known.
    QuadCorners firstMap{};
    bool firstMapSet = false;
    std::vector<uint8_t> windowA;
    std::vector<uint8_t> windowB;
    std::vector<ImagePoint> fillStack;  // seeds of the region fills in the windows
    QrGridNode& Node(int i, int j) { return nodes[i * 7 + j]; }
    const QrGridNode& Node(int i, int j) const { return nodes[i * 7 + j]; }
};

// The module matrices the fit can offer for this version, in the order they are to be tried: the
// plain fit (for version 1 the edge-line fits), then for versions 1 to 6 the maps through the
// estimates of the outer corner. None of them is decoded here. 0 with at least one matrix in
// *matrices, else a negative code (kQrTimeUp when the budget ran out before the retries).
int FitAndSample(QrGridFitter* fitter, int version, std::vector<QrModules>* matrices);

int SetUpAlignmentGrid(QrGridFitter* fitter);
int CompleteAlignmentGrid(QrGridFitter* fitter);
int FindAlignmentPattern(QrGridFitter* fitter, ImagePoint* p, double sizeX, double sizeY);
// Nearest window position holding `value` at city-block ring r in [*ring, limit); 0 with the
// position and *ring, or -2.
int NearestPixelOfValue(const uint8_t* window, int32_t w, int32_t h, uint8_t value, int32_t cx, int32_t cy,
                        int32_t* ring, int32_t limit, ImagePoint* found);

}  // namespace pyxora
