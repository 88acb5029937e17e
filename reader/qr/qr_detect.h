// QR symbol detection: finder patterns, candidate triples, format and version reading, the
// alignment grid, module sampling and the version 1 fit. The records shared by those stages live
// here; each stage has its own source file.
//
// Images: grey is the caller's 8-bit luminance image; binary holds 0 for dark and 255 for light,
// same width, height and stride. Coordinates are pixels, x to the right, y downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/geometry.h"
#include "qr/qr_segments.h"

namespace pyxora {

// ---- Internal result codes (they leave the module as "nothing found") ---------------------------
inline constexpr int kQrNoFinder = -1537;
inline constexpr int kQrNoCandidate = -1538;
inline constexpr int kQrCornerEmpty = -1539;
inline constexpr int kQrVersionUnreadable = -1540;
inline constexpr int kQrNoVersion = -1541;
inline constexpr int kQrNoFormat = -1542;
inline constexpr int kQrTooManyUnreadable = -1544;
inline constexpr int kQrWordUncorrectable = -1545;
inline constexpr int kQrModuleTooSmall = -1546;
inline constexpr int kQrFindersTooClose = -1547;
inline constexpr int kQrCollinear = -1548;
inline constexpr int kQrOuterFindersEmpty = -1549;
inline constexpr int kQrGridIncomplete = -1551;
inline constexpr int kQrTrialFailed = -9;
inline constexpr int kQrTimeUp = -1560;  // the call's time budget ran out

inline constexpr int kQrModuleBufferBytes = 179 * 179;
inline constexpr int kQrMaxFinders = 24;
inline constexpr double kQrAlignmentReach = 2.0;      // see QrFitBase::alignmentReach
inline constexpr double kQrWideAlignmentReach = 3.0;  // the last pass over the candidates

// ---- Time budget --------------------------------------------------------------------------------
// Monotonic clock in nanoseconds; tests inject their own.
using QrClockFn = int64_t (*)();

struct QrTimeBudget {
    bool enabled = true;
    double msAt640x480 = 15.0;  // scaled up by pixel count for larger images
    QrClockFn clock = nullptr;  // null: std::chrono::steady_clock
};

// Process-wide setting read at the start of every detection.
void SetQrTimeBudget(const QrTimeBudget& budget);
QrTimeBudget GetQrTimeBudget();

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
    QrTriple triple;
};

struct QrFoundSymbol {
    uint8_t parity = 0;
    int32_t version = 0;
    int32_t mask = -1;
    int32_t level = -1;
    std::vector<char> text;  // decoded bytes, without the NUL
    QrAppendHeader header;
    QrTriple triple;
};

struct QrGridNode {
    double weight = 0.0;
    bool placed = false;  // the image point holds a position or an estimate
    ImagePoint image{0, 0};
    ImagePoint module{0, 0};
};

// ---- Detector -----------------------------------------------------------------------------------
struct QrDetector {
    const uint8_t* grey = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> binary;
    std::vector<uint8_t> modules;
    std::vector<QrWindow> windows;
    std::vector<QrFinder> finders;
    std::vector<QrTriple> candidates;  // of the finders, as the latest SearchCandidates walked them
    std::vector<QrFoundSymbol> found;
    QrDeadline deadline;
    int32_t candidatesTried = 0;
};

// Binarises and searches; returns the number of found symbols (0 or 1), or -5, -4 or the
// binarisation's error.
int QrDetect(QrDetector* detector, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
const QrFoundSymbol* QrDetectorItem(const QrDetector* detector, int index);
void QrDetectorDestroy(QrDetector* detector);

// The finder count of the latest search in the process (relaxed; last writer wins).
int QrLatestFinderCount();

// ---- Finders ------------------------------------------------------------------------------------
// Scans the binary image and returns the confirmed finders (ranked, at most kQrMaxFinders) in
// `finders`, their windows appended to `windows`. Count, or -5 when there are fewer than two
// clusters, or -4.
int FindFinders(const uint8_t* binary, int32_t width, int32_t height, int32_t stride, std::vector<QrFinder>* finders,
                std::vector<QrWindow>* windows, QrDeadline* deadline = nullptr);
// Run lengths of a line from its first to its last dark pixel; count of runs or -7 (no dark pixel).
// runs and starts need room for length + 1 entries.
int RunLengths(const uint8_t* line, int32_t length, int32_t* runs, int32_t* starts);
bool IsFinderRun(const int32_t* runs, int32_t limit);
// 1 dark, 0 light, 2 outside or not finite.
int ModuleColourAt(const QrFitBase& base, double x, double y);

// ---- Candidates ---------------------------------------------------------------------------------
int CheckFinderSpacing(int64_t squaredDistance, double size1, double size2);
double MeasureModuleSize(const QrFinder& finder, const std::vector<QrWindow>& windows, const LineSegment& direction);
// Up to three candidates per triple, six per pair, appended to out; the count or a negative code.
int EvaluateTriple(const QrFinder& a, const QrFinder& b, const QrFinder& c, const std::vector<QrWindow>& windows,
                   std::vector<QrTriple>* out);
int EvaluatePair(const QrFinder& a, const QrFinder& b, const std::vector<QrWindow>& windows,
                 std::vector<QrTriple>* out);
int EstimateQrVersion(const QrTriple& candidate);
int UpscaleTwice(const uint8_t* grey, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stride,
                 uint8_t* out, int32_t outStride);

// Walks the candidates of the finders in order and decodes the first that reads; 0 with `found`
// filled, else a negative code. The candidates walked are kept in the detector's `candidates`.
int SearchCandidates(QrDetector* detector, QrFoundSymbol* found);
// Tries the candidates kept by a SearchCandidates that walked them all (kQrTrialFailed) once more,
// in the same order, with `alignmentReach`. `mirrored` tries each with finders 1 and 3 (and their
// edges) exchanged: a symbol printed mirror-wise winds the other way round.
int SearchCandidatesAgain(QrDetector* detector, QrFoundSymbol* found, bool mirrored,
                          double alignmentReach = kQrAlignmentReach);
// The candidate with finders 1 and 3, the two edges and each finder's two module sizes exchanged.
QrTriple MirrorCandidate(const QrTriple& candidate);

// The general path for one candidate: format check, version guesses, fit, sample, decode.
int DecodeCandidate(const QrFitBase& base, const QrTriple& candidate, uint8_t* moduleBuffer, QrFoundSymbol* found);
// The small-module path: crop, enlarge twice, binarise, relocate finders, DecodeCandidate.
int DecodeSmallModules(const QrFitBase& base, const QrTriple& candidate, QrFoundSymbol* found);

// ---- Format, version, grid ----------------------------------------------------------------------
struct QrFormatResult {
    int mask = -1;
    int level = -1;  // 0 L, 1 M, 2 Q, 3 H
};
int RunFormatCheck(const QrFitBase& base, QrFormatResult* result);
// Decodes one 15-byte reading (0 light, 1 dark, 2 unreadable); 0 with mask and level or a code.
int DecodeFormatReading(const uint8_t* bytes, QrFormatResult* result);
// First guess (or a code); *second gets the second guess or -1.
int EstimateVersion(const QrFitBase& base, int* second);
// Decodes one 18-byte version reading against the spacing and size of its side.
int DecodeVersionWord(const uint8_t* bytes, double spacing, double size);

struct QrGridFitter {
    QrFitBase base;
    QrFormatResult format;  // from the format check; written into matrices whose own copies fail
    int version = 0;
    int n = 0;
    QrGridNode nodes[7 * 7];
    std::vector<uint8_t> windowA;
    std::vector<uint8_t> windowB;
    QrGridNode& Node(int i, int j) { return nodes[i * 7 + j]; }
};

// Fills the module matrix (d x d bytes) for the version; 0, or a negative code. For versions 1 to
// 6 a 0 means the matrix already decoded on a copy.
int FitAndSample(QrGridFitter* fitter, uint8_t* out, int version);
int SetUpAlignmentGrid(QrGridFitter* fitter);
int CompleteAlignmentGrid(QrGridFitter* fitter);
int FindAlignmentPattern(QrGridFitter* fitter, ImagePoint* p, double sizeX, double sizeY);
// Nearest window position holding `value` at city-block ring r in [*ring, limit); 0 with the
// position and *ring, or -2.
int NearestPixelOfValue(const uint8_t* window, int32_t w, int32_t h, uint8_t value, int32_t cx, int32_t cy,
                        int32_t* ring, int32_t limit, ImagePoint* found);

// ---- Sampling -----------------------------------------------------------------------------------
int SampleModules(QrGridFitter* fitter, uint8_t* out);
// (w + 2) x (h + 2) grey samples -> w x h modules. darkLevel and lightLevel are the finders' centre
// and light-ring grey levels; a spread of 0 or less turns the contrast floor off.
void ThresholdModules(const uint8_t* samples, int w, int h, uint8_t* out, int darkLevel, int lightLevel);
int RetryWithOuterCorner(QrGridFitter* fitter, uint8_t* out);
int EstimateOuterCorners(const QrFitBase& base, ImagePoint corners[2]);
int FitVersion1(QrGridFitter* fitter, uint8_t* out);
int Version1WithOuterCorner(QrGridFitter* fitter, uint8_t* out);
// Edge points along a probe: 0 with five points, else -1.
int EdgePointsAlongLine(const QrFitBase& base, const LineSegment& direction, ImagePoint start, int mode,
                        ImagePoint points[5], int* gap);
// Grey levels of the finders' centres and light rings (means over the valid finders).
void FinderGreyLevels(const QrFitBase& base, int* dark, int* light);
// Trial decode of a matrix copy; 0 on success. When neither format copy of the matrix reads and
// a format is given, that format is written into both copies and the matrix decoded again.
int TrialDecode(const uint8_t* matrix, int version, const QrFormatResult* fallback = nullptr);
// Writes the format word of (level, mask) into both format copies of the version's matrix.
void WriteFormatCopies(uint8_t* matrix, int version, const QrFormatResult& format);

}  // namespace pyxora
