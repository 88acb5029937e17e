// Plane geometry over pixel coordinates shared by the QR, Han Xin and linear decoders:
// points, segments, line equations, intersections, distances, least-squares line fits,
// a small dense linear solver and corner ordering.
//
// Every function is re-entrant and works on its arguments only. Status results:
//   0 success, -2 degenerate geometry (parallel lines, singular system, collinear corners),
//   -4 out of memory, -5 bad argument (a missing pointer, a non-positive count).
//
// Integer products (squared distances, cross products, the intersection formula) are formed
// with wide intermediates, so any 32-bit coordinates are safe. Every conversion from double to
// int goes through a clamp: a value outside +-kFarCoordinate, or one that is not finite, becomes
// a coordinate far outside any image, so samplers read their fill value for it.
#pragma once

#include <cmath>
#include <cstdint>

namespace pyxora {

// Status codes of the decode core.
enum CoreStatus : int {
    kCoreOk = 0,
    kCoreDegenerate = -2,
    kCoreNoMemory = -4,
    kCoreBadArgument = -5,
};

// A pixel position (x = column, y = row, y growing downwards) or a module position in a grid.
struct ImagePoint {
    int32_t x;
    int32_t y;
};

// Two ends: (x1, y1) first, (x2, y2) second.
struct LineSegment {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// The line a*x + b*y + c = 0. Normalised form (see NormalizeLine): either b = -1, so that
// y = a*x + c, or for a vertical line a = 1, b = 0, so that x = -c.
struct LineEquation {
    double a;
    double b;
    double c;
};

// Four corners P0..P3 (memory order x0, y0, x1, y1, x2, y2, x3, y3).
struct QuadCorners {
    ImagePoint p[4];
};

// Magnitude of the coordinate that stands for "far outside any image" after a clamp.
inline constexpr int32_t kFarCoordinate = 1 << 30;

// --- Rounding (all clamp as described above; NaN gives -kFarCoordinate) ---

// v > 0: trunc(v + 0.5), otherwise trunc(v - 0.5).
int32_t RoundHalfAwayFromZero(double v);
// trunc(v + 0.5): rounding half up for v >= -0.5; every v in (-1.5, 0.5) gives 0.
inline int32_t RoundAddHalf(double v);
// trunc(v).
int32_t TruncateToInt(double v);

// --- Lines and segments ---

// Brings a line into normalised form in place. -5 for a missing line or a = b = 0 (no line).
int NormalizeLine(LineEquation* line);
// x on the line at row y, rounded half away from zero. A horizontal line (and a = b = 0) gives 0.
int32_t LineXAtY(LineEquation line, int32_t y);
// y on the line at column x, rounded half away from zero. A vertical line (and a = b = 0) gives 0.
int32_t LineYAtX(LineEquation line, int32_t x);
// The normalised line through two points; equal x (also equal points) gives the vertical x = x1.
int LineThroughPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LineEquation* out);
// A segment along the line spanning 0..n on its steeper axis (n < 1 means 100). -5 for a missing
// output or a = b = 0.
int ClipLineToSpan(LineEquation line, int32_t n, LineSegment* out);
// The point `distance` away from (px, py) in the direction (x1, y1) -> (x2, y2), rounded add-half.
// A zero direction gives the start point; a negative distance steps backwards.
int StepAlongDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance, int32_t px, int32_t py,
                       ImagePoint* out);
// The same with a double start point and unrounded results.
inline int StepAlongDirectionF(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance, double px, double py,
                               double* outX, double* outY);
// (x2, y2) - (x1, y1).
int ReverseSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LineSegment* out);
// (px, py) - (px - dy, py + dx): the direction turned by a quarter turn, same length.
int PerpendicularSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py, LineSegment* out);
// (px, py) - (px + dx, py + dy).
int ParallelSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py, LineSegment* out);
// Intersection of the lines through two segments, exact integer arithmetic, rounded half away
// from zero. -2 when parallel or the same line; a missing output then gives 0 without a result.
int IntersectLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                   ImagePoint* out);
// Intersection of two line equations, rounded half away from zero. -2 when a1*b2 = b1*a2 exactly;
// a missing output then gives 0 without a result.
int IntersectLineEquations(LineEquation l1, LineEquation l2, ImagePoint* out);

// --- Measures ---

// (x2-x1)^2 + (y2-y1)^2 (saturates at INT64_MAX, which only coordinates near the int32 limits reach).
int64_t SquaredDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
double Distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Squared distance of (px, py) from the line through (x1, y1) and (x2, y2); coincident line points
// give the squared distance to that point.
double SquaredDistanceToLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
// dot^2 / (|a|^2 |b|^2); 0 when either vector is zero.
double SquaredCosine(int32_t ax, int32_t ay, int32_t bx, int32_t by);
// dot / sqrt(|a|^2 |b|^2); 0 when either vector is zero.
double Cosine(int32_t ax, int32_t ay, int32_t bx, int32_t by);

// --- Fits, solver and corners ---

// Least-squares line through points: fits y on x and x on y and keeps the one with the smaller
// sum of absolute residuals (y on x on a tie). -5 for missing points or output or count < 1.
int FitLineToPoints(const ImagePoint* points, int32_t count, LineEquation* out);
// Least-squares fit in the chosen direction: direction 0 fits y on x, any other x on y (all points
// on one row then give the unnormalised horizontal a = 0, b = 1, c = -mean y).
int FitLineToPointsDirected(const ImagePoint* points, int32_t count, int32_t direction, LineEquation* out);
// Solves A x = b by Gaussian elimination with full pivoting. A (n x n, row after row) is destroyed;
// b receives the solution. -2 singular (a pivot p with |p| + 1.0 == 1.0), -4 no memory, -5 missing
// arguments or n < 1.
int SolveLinearSystem(double* matrix, double* vector, int32_t n);
// Puts four corners into the winding where every turn P0->P1->P2->P3 is positive (clockwise on
// screen), with at most one swap. -2 with the corners unchanged when three are collinear or the
// quad crosses itself in a way one swap cannot mend; -5 for a missing argument.
int OrderQuadCorners(QuadCorners* corners);

// ---- Inline definitions: the samplers call these for every probe point ----------------------

namespace geometry_detail {

inline int32_t ClampRounded(double v)
{
    if (std::isnan(v)) return -kFarCoordinate;
    if (v >= kFarCoordinate) return kFarCoordinate;
    if (v <= -kFarCoordinate) return -kFarCoordinate;
    return static_cast<int32_t>(v);
}

}  // namespace geometry_detail

inline int32_t RoundAddHalf(double v)
{
    // Inside the clamp a conversion truncates as trunc does; NaN fails the test.
    const double t = v + 0.5;
    if (std::fabs(t) < kFarCoordinate) return static_cast<int32_t>(t);
    if (!std::isfinite(v)) return geometry_detail::ClampRounded(v);
    return geometry_detail::ClampRounded(std::trunc(t));
}

inline int StepAlongDirectionF(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance, double px, double py,
                               double* outX, double* outY)
{
    if (outX == nullptr || outY == nullptr) return kCoreBadArgument;
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    if (dx == 0.0 && dy == 0.0) {
        *outX = px;
        *outY = py;
        return kCoreOk;
    }
    const double k = distance / std::sqrt(dx * dx + dy * dy);
    *outX = px + k * dx;
    *outY = py + k * dy;
    return kCoreOk;
}

}  // namespace pyxora
