// The records the QR detection stages pass on: finders and the windows they were measured in,
// candidate triples, what every fitter starts from, alignment grid nodes and the found symbol;
// with the per-call deadline every stage shares. Results are QrStatus codes (qr_status.h).
//
// Images: grey is the caller's 8-bit luminance image; binary holds 0 for dark and 255 for light,
// same width, height and stride. Coordinates are pixels, x to the right, y downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/geometry.h"
#include "decode/image_view.h"
#include "qr/qr_segments.h"
#include "qr/qr_status.h"

namespace pyxora {

inline constexpr int kQrMaxFinders = 24;
inline constexpr int kQrMaxLeadFinders = 4;  // finders a second look at the leads adds to a frame
// How far apart the module sizes of a triple's finders may be: about face-on, and for a triple with
// a finder of the second look (the near finder of a symbol seen at a slant).
inline constexpr double kQrTripleSizeRatio = 2.0;
inline constexpr double kQrSlantTripleSizeRatio = 3.0;
inline constexpr double kQrAlignmentReach = 2.0;      // see QrFitBase::alignmentReach
inline constexpr double kQrWideAlignmentReach = 3.0;  // the last pass over the candidates
// Modules sampled a second way per detection (see DecodeCandidate): on a sheet of symbols triples of
// finders from different symbols read a format and fit large versions, whose second samplings must
// not eat the budget. About three version 15 symbols; a symbol above version 29 alone exceeds it.
inline constexpr int32_t kQrSecondSampledModules = 18000;

// ---- Deadline -----------------------------------------------------------------------------------
// Monotonic clock in nanoseconds; tests inject their own.
using QrClockFn = int64_t (*)();

struct QrDeadline {
    bool on = false;
    bool passed = false;
    int64_t at = 0;
    QrClockFn clock = nullptr;
    // Starts the budget for an image of this size (off when the setting is off).
    void Start(int32_t width, int32_t height);
    // True once the deadline has passed (and from then on).
    bool Expired();
};

// ---- Records ------------------------------------------------------------------------------------
// A window cut from a binary image in which a finder's centre was filled with 127. Owned by the
// detector; finders refer to it by index.
struct QrWindow {
    std::vector<uint8_t> pixels;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Module sizes already measured in this window, by direction (dx, dy of the segment).
    struct SizeMemo {
        int32_t dx;
        int32_t dy;
        double size;
    };
    mutable std::vector<SizeMemo> sizes;
};

struct QrFinder {
    int32_t cx = -1;
    int32_t cy = -1;
    int32_t cx256 = -1;
    int32_t cy256 = -1;
    int32_t joined = 0;
    int32_t left = -1;
    int32_t top = -1;
    int32_t right = -1;
    int32_t bottom = -1;
    double sizeAcross = -1.0;
    double sizeAlong = -1.0;
    double weight = 0.0;  // 0: empty slot
    int32_t window = -1;  // index into the detector's windows; -1 none
    int32_t fill = 0;     // pixels of the filled centre
    bool Valid() const { return weight != 0.0; }
};

// A cluster of finder runs that the scan saw in rows only or in columns only and did not confirm:
// the box of its centre runs over the lines that saw them, and the runs of its first line (starts
// of the five runs, the end of the last; `line` is the row of a row cluster, the column of a column
// cluster). The finder stage may take a second look at it once a frame's search read nothing.
struct QrFinderLead {
    bool rows = true;
    int32_t lines = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t start[5] = {0, 0, 0, 0, 0};
    int32_t end = 0;
    int32_t line = 0;
};

// One candidate: finder 2 is the corner; edge A runs finder 2 -> finder 3, edge B finder 1 -> finder 2.
// f[0] is finder 1, f[1] finder 2, f[2] finder 3.
struct QrTriple {
    LineSegment edgeA{};
    LineSegment edgeB{};
    QrFinder f[3];
};

// What every fitter starts from.
struct QrFitBase {
    const uint8_t* grey = nullptr;
    const uint8_t* binary = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    const std::vector<QrWindow>* windows = nullptr;
    QrDeadline* deadline = nullptr;
    // How far from its estimate an alignment pattern's dark core is looked for: this many module
    // sizes across plus this many along.
    double alignmentReach = kQrAlignmentReach;
    // The detection's count of modules sampled a second way (see DecodeCandidate and
    // kQrSecondSampledModules); null: not counted, no limit.
    int32_t* secondSamplings = nullptr;
    QrTriple triple;
    ImageView Binary() const { return {binary, width, height, stride}; }
};

// The format the finders' surroundings gave (RunFormatCheck).
struct QrFormatResult {
    int mask = -1;
    int level = -1;  // 0 L, 1 M, 2 Q, 3 H
};

struct QrGridNode {
    double weight = 0.0;
    bool placed = false;  // the image point holds a position or an estimate
    ImagePoint image{0, 0};
    ImagePoint module{0, 0};
};

// A sampled module matrix: d x d bytes, row after row, 1 dark, 0 light.
using QrModules = std::vector<uint8_t>;

struct QrFoundSymbol {
    uint8_t parity = 0;
    int32_t version = 0;
    int32_t mask = -1;
    int32_t level = -1;
    std::string text;  // decoded bytes
    QrAppendHeader header;
    QrTriple triple;
};

}  // namespace pyxora
