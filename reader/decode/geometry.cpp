/*
 * Plane geometry on integer pixel positions: lines, intersections, distances, angles, line fits, a
 * linear equation solver and the ordering of four corners. Functions that take a line a*x + b*y +
 * c = 0 bring it to the form of NormalizeLine, either b = -1, so y = a*x + c, or a = 1 and b = 0,
 * so x = -c, and then read a and c on that basis. Products of coordinates are formed in 128-bit
 * integers, and the integer helpers clamp before they narrow a result.
 */
#include "decode/geometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "decode/grow.h"

namespace pyxora {
namespace {

using Wide = __int128;

using geometry_detail::ClampRounded;

// A point plus the difference of two coordinates can leave the 32-bit range; the cast is reached
// only by values that fit.
int32_t Saturate(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double WideToDouble(Wide v)
{
    return static_cast<double>(v);
}

// Integer division of t by d (d != 0) rounded half away from zero, as 2t +- d over 2d.
int32_t DivideHalfAway(Wide t, Wide d)
{
    // Integer division cuts toward zero, so half the divisor is first added on the side away from
    // zero. 7 / 2 becomes (14 + 2) / 4 = 4, and -7 / 2 becomes (-14 - 2) / 4 = -4. A negative d
    // works too, since the signs are compared.
    Wide num = 2 * t;
    bool sameSign = (t == 0) ? true : ((t > 0) == (d > 0));
    num += sameSign ? d : -d;
    Wide q = num / (2 * d);
    if (q > kFarCoordinate) return kFarCoordinate;
    if (q < -kFarCoordinate) return -kFarCoordinate;
    return static_cast<int32_t>(q);
}

// Positive when the turn from u to v goes from the x axis toward the y axis, 0 when they are
// parallel or one is zero.
Wide Cross(Wide ux, Wide uy, Wide vx, Wide vy)
{
    return ux * vy - uy * vx;
}

}  // namespace

int32_t RoundHalfAwayFromZero(double v)
{
    if (!std::isfinite(v)) return ClampRounded(v);
    // trunc(2.5 + 0.5) gives 3 and trunc(-2.5 - 0.5) gives -3.
    return ClampRounded(v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

int32_t TruncateToInt(double v)
{
    if (!std::isfinite(v)) return ClampRounded(v);
    return ClampRounded(std::trunc(v));
}

// Fails only for null or for a = b = 0, which describes no line. For example 2x + 4y - 8 = 0
// becomes a = -0.5, b = -1, c = 2, that is y = -0.5x + 2.
int NormalizeLine(LineEquation* line)
{
    if (line == nullptr) return kCoreBadArgument;
    if (line->b == -1.0) return kCoreOk;
    if (line->b == 0.0) {
        if (line->a == 0.0) return kCoreBadArgument;
        if (line->a != 1.0) {
            line->c = line->c / line->a;
            line->a = 1.0;
        }
        return kCoreOk;
    }
    // a and c both divide by the old b, so b is overwritten last.
    line->a = -line->a / line->b;
    line->c = -line->c / line->b;
    line->b = -1.0;
    return kCoreOk;
}

// Returns 0 for an invalid or horizontal line, which a caller cannot tell from a real result of 0.
// LineYAtX does the same for a vertical line.
int32_t LineXAtY(LineEquation line, int32_t y)
{
    if (NormalizeLine(&line) != kCoreOk) return 0;
    if (line.b == 0.0) return RoundHalfAwayFromZero(-line.c / line.a);
    if (line.a == 0.0) return 0;
    return RoundHalfAwayFromZero((static_cast<double>(y) - line.c) / line.a);
}

int32_t LineYAtX(LineEquation line, int32_t x)
{
    if (NormalizeLine(&line) != kCoreOk) return 0;
    if (line.b == 0.0) return 0;
    return RoundHalfAwayFromZero(line.a * static_cast<double>(x) + line.c);
}

int LineThroughPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LineEquation* out)
{
    if (out == nullptr) return kCoreBadArgument;
    // Two equal points also land here and give the vertical line through them, not an error. Both
    // results are already in normalised form.
    if (x1 == x2) {
        *out = {1.0, 0.0, -static_cast<double>(x1)};
        return kCoreOk;
    }
    double s = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    *out = {s, -1.0, static_cast<double>(y1) - s * static_cast<double>(x1)};
    return kCoreOk;
}

int ClipLineToSpan(LineEquation line, int32_t n, LineSegment* out)
{
    if (out == nullptr) return kCoreBadArgument;
    if (NormalizeLine(&line) != kCoreOk) return kCoreBadArgument;
    if (n < 1) n = 100;
    // Lines with a slope below 1 in size are evaluated at x = 0 and x = n, steeper ones at y = 0
    // and y = n, so LineXAtY never divides by a slope near 0. The other coordinate is not limited
    // to 0..n. After normalising, a vertical line has a = 1, hence x = -c.
    if (line.b == 0.0) {
        int32_t x = RoundHalfAwayFromZero(-line.c);
        *out = {x, 0, x, n};
    } else if (std::fabs(line.a) < 1.0) {
        *out = {0, LineYAtX(line, 0), n, LineYAtX(line, n)};
    } else {
        *out = {LineXAtY(line, 0), 0, LineXAtY(line, n), n};
    }
    return kCoreOk;
}

int StepAlongDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance, int32_t px, int32_t py,
                       ImagePoint* out)
{
    if (out == nullptr) return kCoreBadArgument;
    // Equal points give no direction, so the start point comes back unmoved whatever the distance.
    if (x1 == x2 && y1 == y2) {
        *out = {px, py};
        return kCoreOk;
    }
    double x = 0, y = 0;
    StepAlongDirectionF(x1, y1, x2, y2, distance, px, py, &x, &y);
    *out = {RoundAddHalf(x), RoundAddHalf(y)};
    return kCoreOk;
}

int ReverseSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LineSegment* out)
{
    if (out == nullptr) return kCoreBadArgument;
    *out = {x2, y2, x1, y1};
    return kCoreOk;
}

int PerpendicularSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py, LineSegment* out)
{
    if (out == nullptr) return kCoreBadArgument;
    // The direction (dx, dy) is turned to (-dy, dx) and keeps its length: direction (3, 1) from
    // (10, 10) ends at (9, 13).
    int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    *out = {px, py, Saturate(px - dy), Saturate(py + dx)};
    return kCoreOk;
}

int ParallelSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py, LineSegment* out)
{
    if (out == nullptr) return kCoreBadArgument;
    int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    *out = {px, py, Saturate(px + dx), Saturate(py + dy)};
    return kCoreOk;
}

// Treats both point pairs as endless lines, so the result may lie outside the segments. The
// crossing is P1 + (n / d) * d1, put over the common divisor d and rounded once. For (0,0)-(4,0)
// and (1,-1)-(1,3), d = 16 and n = 4, so x = 4 * 4 / 16 = 1 and y = 0.
int IntersectLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                   ImagePoint* out)
{
    Wide d1x = Wide{x2} - x1, d1y = Wide{y2} - y1;
    Wide d2x = Wide{x4} - x3, d2y = Wide{y4} - y3;
    // Differences stay below 2^32 in size, d and n below 2^65 and the sums passed to
    // DivideHalfAway below 2^98, so 128 bits are enough where 64 are not. d is 0 for parallel
    // lines and when a pair's points coincide.
    Wide d = d2y * d1x - d2x * d1y;
    if (d == 0) return kCoreDegenerate;
    // The parallel test comes first, so a null out can be used just to ask whether the lines meet.
    if (out == nullptr) return kCoreOk;
    Wide n = (Wide{x3} - x1) * d2y - (Wide{y3} - y1) * d2x;
    out->x = DivideHalfAway(d * x1 + n * d1x, d);
    out->y = DivideHalfAway(d * y1 + n * d1y, d);
    return kCoreOk;
}

int IntersectLineEquations(LineEquation l1, LineEquation l2, ImagePoint* out)
{
    // Equal products mean parallel lines, and an equation with a = b = 0 is caught here as well.
    // So both NormalizeLine calls below succeed, and at most one of the lines is vertical.
    if (l1.a * l2.b == l1.b * l2.a) return kCoreDegenerate;
    if (out == nullptr) return kCoreOk;
    NormalizeLine(&l1);
    NormalizeLine(&l2);
    double x, y;
    if (l1.b == 0.0) {
        x = -l1.c;
        y = l2.a * x + l2.c;
    } else if (l2.b == 0.0) {
        x = -l2.c;
        y = l1.a * x + l1.c;
    } else {
        x = (l1.c - l2.c) / (l2.a - l1.a);
        y = l2.a * x + l2.c;
    }
    out->x = RoundHalfAwayFromZero(x);
    out->y = RoundHalfAwayFromZero(y);
    return kCoreOk;
}

int64_t SquaredDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    Wide dx = Wide{x2} - x1, dy = Wide{y2} - y1;
    Wide s = dx * dx + dy * dy;
    // The sum can approach 2^65, so it is capped at the 64-bit maximum; Distance therefore tops
    // out near 3.04e9.
    if (s > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(s);
}

double Distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return std::sqrt(static_cast<double>(SquaredDistance(x1, y1, x2, y2)));
}

double SquaredDistanceToLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py)
{
    Wide dx = Wide{x2} - x1, dy = Wide{y2} - y1;
    if (dx == 0 && dy == 0) {
        Wide ex = Wide{px} - x1, ey = Wide{py} - y1;
        return WideToDouble(ex * ex + ey * ey);
    }
    // t is the cross product of the line's direction with the way to the point, so t squared over
    // the squared length is the squared distance without a root. For (0,0)-(4,0) and point (1,3),
    // t = -12 and 144 / 16 = 9.
    Wide t = dy * px - dx * py + Wide{x2} * y1 - Wide{x1} * y2;
    double td = WideToDouble(t);
    return td * td / WideToDouble(dx * dx + dy * dy);
}

// Squaring drops the sign, so opposite vectors give 1 just like equal directions; Cosine keeps the
// sign. A zero vector gives 0 in both, the same as a right angle.
double SquaredCosine(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    Wide dot = Wide{ax} * bx + Wide{ay} * by;
    Wide la = Wide{ax} * ax + Wide{ay} * ay;
    Wide lb = Wide{bx} * bx + Wide{by} * by;
    if (la == 0 || lb == 0) return 0.0;
    double dd = WideToDouble(dot);
    return dd * dd / (WideToDouble(la) * WideToDouble(lb));
}

double Cosine(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    Wide dot = Wide{ax} * bx + Wide{ay} * by;
    Wide la = Wide{ax} * ax + Wide{ay} * ay;
    Wide lb = Wide{bx} * bx + Wide{by} * by;
    if (la == 0 || lb == 0) return 0.0;
    return WideToDouble(dot) / std::sqrt(WideToDouble(la) * WideToDouble(lb));
}

namespace {

// The means of x and y, and the sums of squared and mixed deviations from them, not divided by the
// count.
struct PointMoments {
    double mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
};

// Needs count >= 1 because it divides by it. The means must be complete before the second loop
// measures deviations from them.
PointMoments Moments(const ImagePoint* points, int32_t count)
{
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
    }
    PointMoments m;
    m.mx = static_cast<double>(sx) / count;
    m.my = static_cast<double>(sy) / count;
    for (int32_t i = 0; i < count; ++i) {
        double ex = points[i].x - m.mx, ey = points[i].y - m.my;
        m.sxx += ex * ex;
        m.syy += ey * ey;
        m.sxy += ex * ey;
    }
    return m;
}

// x = k*y + m written as a line equation, then normalised (k = 0 gives the vertical x = m).
LineEquation XOnYLine(double k, double m)
{
    LineEquation line{1.0, -k, -m};
    NormalizeLine(&line);
    return line;
}

}  // namespace

// Fits y on x and x on y and keeps the one with the smaller sum of absolute errors, each measured
// along its own axis; a tie keeps fitA. For (0,0), (0,10), (1,20) the first gives y = 15x + 5 with
// error 10, the second x = 0.05y - 0.167 with error 0.67, so the result is about y = 20x + 3.33.
int FitLineToPoints(const ImagePoint* points, int32_t count, LineEquation* out)
{
    if (points == nullptr || out == nullptr || count < 1) return kCoreBadArgument;
    PointMoments m = Moments(points, count);

    LineEquation fitA;
    double ra = 0;
    // The same x throughout, a single point included, makes the slope undefined, and the vertical
    // line fits exactly.
    if (m.sxx == 0.0) {
        fitA = {1.0, 0.0, -m.mx};
        for (int32_t i = 0; i < count; ++i) ra += std::fabs(points[i].x - m.mx);
    } else {
        double k = m.sxy / m.sxx;
        fitA = {k, -1.0, m.my - k * m.mx};
        for (int32_t i = 0; i < count; ++i) ra += std::fabs(points[i].y - k * points[i].x - fitA.c);
    }

    LineEquation fitB;
    double rb = 0;
    if (m.syy == 0.0) {
        fitB = {0.0, -1.0, m.my};
        for (int32_t i = 0; i < count; ++i) rb += std::fabs(points[i].y - m.my);
    } else {
        double k = m.sxy / m.syy;
        double c = m.mx - k * m.my;
        for (int32_t i = 0; i < count; ++i) rb += std::fabs(points[i].x - k * points[i].y - c);
        fitB = XOnYLine(k, c);
    }

    *out = (rb < ra) ? fitB : fitA;
    return kCoreOk;
}

// Here the caller picks the axis and no errors are compared: 0 fits y on x, any other value x on
// y.
int FitLineToPointsDirected(const ImagePoint* points, int32_t count, int32_t direction, LineEquation* out)
{
    if (points == nullptr || out == nullptr || count < 1) return kCoreBadArgument;
    PointMoments m = Moments(points, count);
    if (direction == 0) {
        if (m.sxx == 0.0) {
            *out = {1.0, 0.0, -m.mx};
        } else {
            double a = m.sxy / m.sxx;
            *out = {a, -1.0, m.my - a * m.mx};
        }
    } else {
        // With all y equal the line y = my is returned with b = 1 and c = -my, not with b = -1.
        if (m.syy == 0.0) {
            *out = {0.0, 1.0, -m.my};
        } else {
            double k = m.sxy / m.syy;
            *out = XOnYLine(k, m.mx - k * m.my);
        }
    }
    return kCoreOk;
}

// Gaussian elimination with the pivot searched over all remaining rows and columns. The matrix is
// n x n, row after row, and is used as working space; the solution replaces the vector. After a
// failure both may be partly changed.
int SolveLinearSystem(double* matrix, double* vector, int32_t n)
{
    if (matrix == nullptr || vector == nullptr || n < 1) return kCoreBadArgument;
    constexpr int32_t kOnStack = 8;
    int32_t stackOrder[kOnStack];
    int32_t* order = stackOrder;
    if (n > kOnStack) {
        order = static_cast<int32_t*>(CoreAlloc(sizeof(int32_t) * static_cast<size_t>(n)));
        if (order == nullptr) return kCoreNoMemory;
    }
    const size_t un = static_cast<size_t>(n);
    auto at = [&](size_t i, size_t j) -> double& { return matrix[i * un + j]; };
    // Each return after the allocation must go through here, or a heap-allocated order leaks.
    auto finish = [&](int status) {
        if (order != stackOrder) std::free(order);
        return status;
    };

    for (size_t k = 0; k + 1 < un; ++k) {
        size_t pr = k, pc = k;
        double best = std::fabs(at(k, k));
        for (size_t i = k; i < un; ++i) {
            for (size_t j = k; j < un; ++j) {
                double mag = std::fabs(at(i, j));
                if (mag > best) {
                    best = mag;
                    pr = i;
                    pc = j;
                }
            }
        }
        // True when the largest remaining entry is below about 1.1e-16. The limit is absolute, so
        // a system with only tiny coefficients also counts as degenerate.
        if (best + 1.0 == 1.0) return finish(kCoreDegenerate);
        order[k] = static_cast<int32_t>(pc);
        if (pc != k) {
            // Swapping columns renames unknowns, so order records it. The finished rows above are
            // swapped too, because back substitution still reads them.
            for (size_t i = 0; i < un; ++i) std::swap(at(i, k), at(i, pc));
        }
        if (pr != k) {
            // Entries left of column k are no longer used, so the row swap can start at k.
            for (size_t j = k; j < un; ++j) std::swap(at(k, j), at(pr, j));
            std::swap(vector[k], vector[pr]);
        }
        double p = at(k, k);
        if (p == 0.0) return finish(kCoreDegenerate);
        // The pivot itself stays undivided but counts as 1 from here on, which is why back
        // substitution has no division.
        for (size_t j = k + 1; j < un; ++j) at(k, j) /= p;
        vector[k] /= p;
        for (size_t i = k + 1; i < un; ++i) {
            double f = at(i, k);
            for (size_t j = k + 1; j < un; ++j) at(i, j) -= f * at(k, j);
            vector[i] -= f * vector[k];
        }
    }

    // The loop above stops before the last row, whose single remaining entry is tested and divided
    // here.
    double v = at(un - 1, un - 1);
    if (std::fabs(v) + 1.0 == 1.0 || v == 0.0) return finish(kCoreDegenerate);
    vector[un - 1] /= v;

    for (size_t i = un - 1; i-- > 0;) {
        double s = vector[i];
        for (size_t j = i + 1; j < un; ++j) s -= at(i, j) * vector[j];
        vector[i] = s;
    }

    // The column swaps are undone last to first, since each was made on the result of the one
    // before. The last row made no swap, so its entry points to itself.
    order[un - 1] = n - 1;
    for (size_t i = un; i-- > 0;) {
        size_t c = static_cast<size_t>(order[i]);
        if (c != i) std::swap(vector[i], vector[c]);
    }
    return finish(kCoreOk);
}

// Takes the turn signs of corners 0-1-2, 0-2-3 and 1-2-3 and makes at most one swap, which for a
// convex quadrilateral leaves all three positive. Which corner comes first is not fixed. On
// failure the corners stay as they were.
int OrderQuadCorners(QuadCorners* corners)
{
    if (corners == nullptr) return kCoreBadArgument;
    ImagePoint* p = corners->p;
    auto cross = [&](int a, int b, int c, int d) {
        // cross(P[b] - P[a], P[d] - P[c])
        return Cross(Wide{p[b].x} - p[a].x, Wide{p[b].y} - p[a].y, Wide{p[d].x} - p[c].x, Wide{p[d].y} - p[c].y);
    };
    Wide c1 = cross(0, 1, 1, 2);
    Wide c2 = cross(0, 2, 2, 3);
    Wide c3 = cross(1, 2, 2, 3);
    // A zero means the three corners of that test lie on one line or coincide.
    if (c1 == 0 || c2 == 0 || c3 == 0) return kCoreDegenerate;
    int pattern = (c1 > 0 ? 4 : 0) | (c2 > 0 ? 2 : 0) | (c3 > 0 ? 1 : 0);
    // The square given as (0,0), (4,4), (4,0), (0,4) has the signs -, +, -, so pattern 2, and
    // swapping the middle two walks its outline.
    switch (pattern) {
    case 0:
        std::swap(p[0], p[2]);
        break;
    case 2:
        std::swap(p[1], p[2]);
        break;
    case 3:
        std::swap(p[0], p[1]);
        break;
    case 4:
        std::swap(p[2], p[3]);
        break;
    case 5:
        std::swap(p[0], p[3]);
        break;
    case 7:
        break;
    default:
        return kCoreDegenerate;  // 1 and 6
    }
    return kCoreOk;
}

}  // namespace pyxora
