// The QR detection driver: binarise, find the finders, walk the candidates, and for each one read
// the format, guess the version, fit and sample, and decode each sampled matrix once (then the
// second samplings when none read); the first that decodes wins. Also the per-call time budget.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qr/qr_records.h"

namespace pyxora {

// ---- Time budget --------------------------------------------------------------------------------
struct QrTimeBudget {
    bool enabled = true;
    double msAt640x480 = 15.0;  // scaled up by pixel count for larger images
    QrClockFn clock = nullptr;  // null: std::chrono::steady_clock
};

// Process-wide setting read at the start of every detection.
void SetQrTimeBudget(const QrTimeBudget& budget);
QrTimeBudget GetQrTimeBudget();

// ---- Detector -----------------------------------------------------------------------------------
struct QrDetector {
    const uint8_t* grey = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> binary;
    std::vector<QrWindow> windows;
    std::vector<QrFinder> finders;
    std::vector<QrTriple> candidates;  // of the finders, as the latest SearchCandidates walked them
    // Triples (finder indices) that the latest walk at the usual size ratio turned away for their
    // module sizes: the search for slanted symbols takes them at the wider ratio.
    std::vector<std::array<int, 3>> widerTriples;
    std::vector<QrFoundSymbol> found;
    QrDeadline deadline;
    int32_t candidatesTried = 0;
    int32_t largeEnlargements = 0;  // small-module retries of candidates estimated above version 11
    int32_t secondSamplings = 0;    // modules; see QrFitBase::secondSamplings
};

// Small-module retries of candidates estimated above version 11, per detection.
inline constexpr int32_t kQrLargeEnlargements = 2;
// A candidate whose square holds this many other finders of its module size (FindersInside) is
// not tried: a real symbol's data was seen to hold at most one finder-like square.
inline constexpr int kQrFindersInsideLimit = 3;

// Binarises and searches; returns the number of found symbols (0 or 1), or -5, -4 or the
// binarisation's error.
int QrDetect(QrDetector* detector, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
const QrFoundSymbol* QrDetectorItem(const QrDetector* detector, int index);
void QrDetectorDestroy(QrDetector* detector);

// The finder count of the latest search in the process (relaxed; last writer wins).
int QrLatestFinderCount();

// Walks the candidates of the finders in order and decodes the first that reads; 0 with `found`
// filled, else a negative code. The candidates walked are kept in the detector's `candidates`.
// Only triples and pairs with a finder from `firstNew` on are walked, and a triple's module sizes
// may lie `sizeRatio` apart; with a ratio above the usual one, the widerTriples of the walk before
// are walked first.
int SearchCandidates(QrDetector* detector, QrFoundSymbol* found, size_t firstNew = 0,
                     double sizeRatio = kQrTripleSizeRatio);
// Tries the candidates kept by a SearchCandidates that walked them all (kQrTrialFailed) once more,
// in the same order, with `alignmentReach`. `mirrored` tries each with finders 1 and 3 (and their
// edges) exchanged: a symbol printed mirror-wise winds the other way round.
int SearchCandidatesAgain(QrDetector* detector, QrFoundSymbol* found, bool mirrored,
                          double alignmentReach = kQrAlignmentReach);

// One candidate: format check, version guesses, fit and sample, then each sampled matrix decoded
// once; when none decoded, a large symbol gets its grid resampled from the grey image
// (ResampleModulesLocally) and then refitted through its timing patterns
// (RefitGridThroughTimingPatterns), a small one a matrix through the alignment pattern the timing
// patterns place (SampleThroughTimingPatterns), each decoded once more. 0 with `found` filled by
// the first that decodes, else a negative code.
int DecodeCandidate(const QrFitBase& base, const QrTriple& candidate, QrFoundSymbol* found);
// Decodes one sampled matrix of the version (the matrix is not changed). When neither format copy
// of the matrix reads and a format is given, that format is written into both copies and the
// matrix decoded again. 0 with *text and *header, or the bitstream decoder's code.
int DecodeSampledMatrix(const QrModules& matrix, int version, const QrFormatResult* fallback, std::string* text,
                        QrAppendHeader* header);

}  // namespace pyxora
