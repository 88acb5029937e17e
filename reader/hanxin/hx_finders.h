// Han Xin finder search and symbol candidates.
//
// The finder search walks every row and every column of a binarised image (0 dark, 255 light)
// for the run profile of a corner pattern (1 : 1 : 1 : 1 : 3, thin runs outside, the wide dark
// square inside), confirms each hit along a diagonal, and groups the hits into finder centres by
// filling their dark regions. The candidate builder then tests every set of four, three and two
// centres against the geometry of a symbol and records each hypothesis that fits.
//
// Corners of a candidate, in module coordinates of a symbol of size n: R0 upper left, R1 upper
// right, R2 lower right, R3 lower left (the distinctive corner, whose square sits in the symbol's
// corner). Taken R0..R3 the corners turn clockwise on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/geometry.h"
#include "decode/grow.h"
#include "decode/image_view.h"

namespace pyxora {

// Pixel values of the finder search.
inline constexpr uint8_t kHxDark = 0;
inline constexpr uint8_t kHxLight = 255;
inline constexpr uint8_t kHxHitValue = 200;
inline constexpr uint8_t kHxFilledValue = 128;

// At most this many finder centres are kept per image (those whose regions held the most hits).
inline constexpr int kHxMaxFinderCentres = 16;

// Modules up to this size (pixels) count as small: candidates from bare quads of corners and the
// function information read through the corners' map serve them; larger ones are measured along
// their sides.
inline constexpr double kHxSmallModuleLimit = 3.0;

// One symbol hypothesis. A corner that was not found holds (-1, -1); a side that was not
// measured holds -1 in both of its edge points.
struct HanXinCandidate {
    ImagePoint R[4];
    // Two outer edge points per side: side R0-R1 (at R0, at R1), R1-R2 (at R1, at R2),
    // R2-R3 (at R2, at R3), R3-R0 (at R3, at R0).
    ImagePoint edge[8];
    double moduleA;  // from side R1-R2, else side R3-R0; -1 when neither was measured
    double moduleB;  // from side R0-R1, else side R2-R3; -1 when neither
};

// Sets all sixteen edge coordinates to -1.
void ClearCandidateEdges(HanXinCandidate* candidate);

// A read-only binarised image. Pixels outside read as light.
struct HxImage {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // at least width
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool Inside(ImagePoint p) const { return Inside(p.x, p.y); }
    ImageView View() const { return {pixels, width, height, stride}; }
    bool Dark(int32_t x, int32_t y) const
    {
        return Inside(x, y) &&
               pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] == kHxDark;
    }
};

// ---- Finder search ------------------------------------------------------------------------------

// Run ratio of five alternating runs (dark, light, dark, light, dark) between six borders.
// Straight mode: 1 when the wide run is last, 2 when it is first, 0 otherwise.
// Diagonal mode: 2 when the wide run is first, 0 otherwise.
int FinderRunRatio(const int32_t p[6], bool diagonal);

enum class HxDiagonal { kUpLeft, kDownLeft, kUpRight, kDownRight };

// Confirms a hit at (cx, cy) along one diagonal, looking for the thin runs in the named direction.
bool FinderDiagonal(const HxImage& image, int32_t cx, int32_t cy, HxDiagonal direction);

// The search over one image: a private hit image (a copy of the binarised image in which
// confirmed hits hold kHxHitValue) and a size map (twice the wide run's length at each hit).
class HanXinFinderScanner {
public:
    HanXinFinderScanner(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    virtual ~HanXinFinderScanner();
    HanXinFinderScanner(const HanXinFinderScanner&) = delete;
    HanXinFinderScanner& operator=(const HanXinFinderScanner&) = delete;

    // False when the hit image or the size map could not be allocated or the size is too large.
    bool ready() const { return hits_ != nullptr && sizes_ != nullptr; }

    void ScanFinderRows();
    void ScanFinderColumns();
    int32_t hitCount() const { return hitCount_; }
    int32_t SizeAt(int32_t x, int32_t y) const;
    uint8_t HitAt(int32_t x, int32_t y) const;

    // Scans rows and columns and appends the centres to `centres` (at most kHxMaxFinderCentres,
    // those whose regions held the most hits, in found order). Returns the number of centres,
    // -1 with fewer than two hits, -4 when memory ran out.
    int CollectFinderCentres(GrowArray* centres);

private:
    void RecordHit(int32_t x, int32_t y, int32_t wideLength);
    bool Confirm(int32_t cx, int32_t cy, HxDiagonal first, HxDiagonal second) const;

    HxImage image_;
    uint8_t* hits_ = nullptr;
    int32_t* sizes_ = nullptr;
    uint8_t* columns_ = nullptr;  // a band of columns, transposed
    int32_t* bounds_ = nullptr;   // run borders of one line
    int32_t hitCount_ = 0;
    static constexpr int32_t kTransposeBand = 64;
};

// The values of a counting fill: what a filled pixel becomes, where the fill stops, and which
// former value counts as a hit.
struct HxFillValues {
    uint8_t newValue = 0;
    uint8_t stopValue = 0;
    uint8_t hitValue = 0;
};

// Boundary fill of a window from a seed with `newValue`, stopping at `stopValue`; counts in
// `*hitCount` every filled pixel that held `hitValue`. Appends the filled points (window
// coordinates) to `points` and writes the bounding box (least x, least y, greatest x, greatest y).
// Returns the number of filled pixels, -5 for bad arguments, -4 out of memory.
int FloodFillCountingHits(const MutableImageView& window, ImagePoint seed, const HxFillValues& values,
                          GrowArray* points, int32_t* box, int32_t* hitCount);

// ---- Candidates ---------------------------------------------------------------------------------

// Results of the profile test per ordered pair of centres, reused across the hypotheses of one
// image, with the measurement buffers. A budget check runs between hypotheses.
class HanXinCandidateBuilder {
public:
    using StopCheck = bool (*)(void* context);

    HanXinCandidateBuilder(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

    // Drops centres on light pixels, then builds candidates from every four, three and two centres.
    // Returns the number of candidates appended to `candidates` (a GrowArray of HanXinCandidate).
    // `stop` (may be null) is asked between hypotheses; true ends the building early.
    int Build(GrowArray* centres, GrowArray* candidates, StopCheck stop = nullptr, void* stopContext = nullptr);

    // Small modules: a corner pattern's square may be crossed by a dark run of 3 pixels (7 otherwise).
    void SetSmallModules(bool small) { minSquareRun_ = small ? 3 : 7; }

    int CandidateFromFourFinders(const ImagePoint centres[4], GrowArray* candidates);
    int CandidatesFromFinderSubset(const ImagePoint* centres, int count, GrowArray* candidates);
    int CheckFinderQuad(ImagePoint p[4]);
    // With small modules: a convex quad of four centres whose squares agree in size (modules up to
    // kHxSmallModuleLimit) gives one candidate per turn (which corner is R0), with the corners only (no
    // sides measured) and the squares' module size in moduleA and moduleB. Returns the number
    // appended, -2 for no quad.
    int CandidatesFromCornerQuad(const ImagePoint centres[4], GrowArray* candidates);
    // CandidatesFromCornerQuad for every four of the centres, the quads of the largest area first
    // (squares of data modules inside a symbol pass as corner patterns too; the symbol's own corners
    // span the largest quad). Returns the number appended.
    int CandidatesFromCornerQuads(const ImagePoint* centres, size_t count, GrowArray* candidates);
    // The module size of the square at `c` (its dark region holds 9 modules), 0 when `c` is light or
    // the region is larger than a square of small modules. Kept per centre of the current Build.
    double SquareModule(ImagePoint c);
    // True when one of the centres has a square of small modules (up to kHxSmallModuleLimit).
    bool AnySmallSquare(const GrowArray& centres);
    bool FinderProfileFails(ImagePoint p, ImagePoint q);

    // The measurements; each gives 0 or -2 (-4 inside for memory, reported as -2 by the sides).
    int MeasureDarkRun(ImagePoint c, const LineSegment& direction, ImagePoint* endA, ImagePoint* endB);
    int MeasureFinderProfile(ImagePoint c, const LineSegment& direction, ImagePoint* runEnd, ImagePoint* edge,
                             double* moduleSize);
    int MeasureSideBoth(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ, double* module);
    int MeasureSideProfileFirst(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ, double* module);
    int MeasureSideDarkFirst(ImagePoint p, ImagePoint q, ImagePoint* edgeP, ImagePoint* edgeQ, double* module);

private:
    bool Stopped();
    int CachedIndex(ImagePoint p) const;
    double MeasureSquareModule(ImagePoint c);
    bool CornerQuad(const ImagePoint centres[4], QuadCorners* quad, double* moduleSize);
    int AppendQuadTurns(const QuadCorners& quad, double module, GrowArray* candidates);

    HxImage image_;
    std::vector<uint8_t> values_;
    std::vector<ImagePoint> points_;
    std::vector<ImagePoint> centres_;
    std::vector<int8_t> failCache_;    // centres_.size()^2, -1 unknown
    std::vector<double> squareCache_;  // per centre, -1 unknown
    StopCheck stop_ = nullptr;
    void* stopContext_ = nullptr;
    bool stopped_ = false;
    int minSquareRun_ = 7;
};

// Run lengths starting at the first dark sample: every change of value closes a run; the open run
// at the end counts only when it is light. Returns the number of runs written (at most `capacity`).
int RunLengthsFromDark(const uint8_t* samples, int32_t count, int32_t* runs, int32_t capacity);

// Builds the candidates of an image from its finder centres (see HanXinCandidateBuilder::Build).
int HanXinBuildCandidates(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, GrowArray* centres,
                          GrowArray* candidates);

}  // namespace pyxora
