/*
 * Checks the plane geometry used on image coordinates: rounding, line equations a*x + b*y + c = 0,
 * intersections, distances, line fits, a small linear solver and the ordering of quad corners.
 * Results mostly come back through a pointer, with a return code of 0 for success, -2 for a
 * degenerate case such as parallel lines or a singular matrix, -5 for bad arguments and -4 when
 * memory runs out. Expected values are mostly worked by hand; the solver and the corner ordering
 * also run on random input from fixed seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "core_alloc_guard.h"
#include "decode/geometry.h"

namespace pyxora {
namespace {

TEST(Rounding, RulesAndClamp)
{
    // One input against three rules. RoundAddHalf adds 0.5 and then cuts towards zero, so it
    // differs from true rounding for negative values: -1.6 becomes -1.1 and then -1, where
    // rounding half away from zero gives -2.
    struct Case {
        double v;
        int32_t halfAway, addHalf, trunc;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The clamp comes after the rounding rule, which is why kFarCoordinate - 0.5 reaches the limit
    // under two rules but not when truncated. NaN has no sign to go by and maps to the negative
    // sentinel.
    const Case cases[] = {
        {1.5, 2, 2, 1},
        {-1.5, -2, -1, -1},
        {2.49, 2, 2, 2},
        {-0.7, -1, 0, 0},
        {-1.6, -2, -1, -1},
        {-0.5, -1, 0, 0},
        {0.0, 0, 0, 0},
        // Far or non-finite values become the sentinel far outside any image.
        // Just inside and at the clamp.
        {kFarCoordinate - 0.6, kFarCoordinate - 1, kFarCoordinate - 1, kFarCoordinate - 1},
        {kFarCoordinate - 0.5, kFarCoordinate, kFarCoordinate, kFarCoordinate - 1},
        {-kFarCoordinate + 0.4, -kFarCoordinate, -kFarCoordinate + 1, -kFarCoordinate + 1},
        {-kFarCoordinate - 0.4, -kFarCoordinate, -kFarCoordinate + 1, -kFarCoordinate},
        {1e300, kFarCoordinate, kFarCoordinate, kFarCoordinate},
        {-3e9, -kFarCoordinate, -kFarCoordinate, -kFarCoordinate},
        {inf, kFarCoordinate, kFarCoordinate, kFarCoordinate},
        {-inf, -kFarCoordinate, -kFarCoordinate, -kFarCoordinate},
        {std::nan(""), -kFarCoordinate, -kFarCoordinate, -kFarCoordinate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(RoundHalfAwayFromZero(c.v), c.halfAway);
        EXPECT_EQ(RoundAddHalf(c.v), c.addHalf);
        EXPECT_EQ(TruncateToInt(c.v), c.trunc);
    }
}

// Compares coefficients, not lines: the same line scaled by another factor fails.
void ExpectLine(const LineEquation& l, double a, double b, double c)
{
    EXPECT_DOUBLE_EQ(l.a, a);
    EXPECT_DOUBLE_EQ(l.b, b);
    EXPECT_DOUBLE_EQ(l.c, c);
}

TEST(Lines, NormalizeForms)
{
    // A vertical line is divided by a, giving a = 1 and b = 0, so that x = -c.
    LineEquation l{2, 0, -6};  // 2x - 6 = 0
    ASSERT_EQ(NormalizeLine(&l), 0);
    ExpectLine(l, 1, 0, -3);
    // Other lines are divided by -b, here -2, so that b = -1, a is the slope and c is y at x = 0.
    l = {3, 2, 4};  // y = -1.5x - 2
    ASSERT_EQ(NormalizeLine(&l), 0);
    ExpectLine(l, -1.5, -1, -2);
    l = {0.25, -1, 7};
    ASSERT_EQ(NormalizeLine(&l), 0);
    ExpectLine(l, 0.25, -1, 7);

    EXPECT_EQ(NormalizeLine(nullptr), -5);
    // With a and b both 0 there is no line. The evaluators have no error code and return 0, which
    // is also a valid coordinate, so callers must rule this case out themselves.
    LineEquation none{0, 0, 5};
    EXPECT_EQ(NormalizeLine(&none), -5);
    EXPECT_EQ(LineXAtY(none, 3), 0);
    EXPECT_EQ(LineYAtX(none, 3), 0);
    LineSegment seg{};
    EXPECT_EQ(ClipLineToSpan(none, 10, &seg), -5);
}

TEST(Lines, ThroughPointsAndEvaluation)
{
    LineEquation l;
    // Two equal points still give a usable line instead of an error.
    ASSERT_EQ(LineThroughPoints(4, 9, 4, 9, &l), 0);  // equal points: the vertical through them
    ExpectLine(l, 1, 0, -4);
    EXPECT_EQ(LineXAtY(l, 100), 4);
    EXPECT_EQ(LineYAtX(l, 4), 0);  // vertical line has no y at x

    ASSERT_EQ(LineThroughPoints(0, 3, 10, 3, &l), 0);  // horizontal
    ExpectLine(l, 0, -1, 3);
    // A horizontal line has no single x for a given y, so the answer is 0, as for y on a vertical
    // line.
    EXPECT_EQ(LineXAtY(l, 3), 0);
    EXPECT_EQ(LineYAtX(l, -50), 3);

    ASSERT_EQ(LineThroughPoints(0, 0, 2, -3, &l), 0);  // y = -1.5x
    EXPECT_EQ(LineYAtX(l, 1), -2);                     // -1.5 away from zero
    EXPECT_EQ(LineXAtY(l, 3), -2);                     // x = -2
    EXPECT_EQ(LineXAtY(l, -3), 2);
    // Unnormalised input is normalised by the evaluators: 2x - 4y + 2 = 0, i.e. y = 0.5x + 0.5.
    EXPECT_EQ(LineYAtX({2, -4, 2}, 2), 2);  // 1.5 -> 2
    // x = (2 - 0.5) / 0.5 = 3.
    EXPECT_EQ(LineXAtY({2, -4, 2}, 2), 3);

    EXPECT_EQ(LineThroughPoints(0, 0, 1, 1, nullptr), -5);
}

TEST(Lines, ClipToSpan)
{
    struct Case {
        LineEquation line;
        int32_t n;
        LineSegment want;
    };
    // The slope decides which axis is spanned. With |a| below 1 the ends lie at x = 0 and x = n: y
    // = 0.5x + 2 over 0..100 runs from 2 to 52. Steeper lines are evaluated at y = 0 and y = n: y
    // = 2x - 10 with n = 40 gives x = 5 and 25. The other coordinate is not limited, as the last
    // row shows with x = 50 for n = 10.
    const Case cases[] = {
        {{1, 0, -7.5}, 20, {8, 0, 8, 20}},   // vertical, x = 7.5 rounds away from zero
        {{0.5, -1, 2}, 0, {0, 2, 100, 52}},  // n = 0 spans 0..100
        {{0.5, -1, 2}, -3, {0, 2, 100, 52}}, {{2, -1, -10}, 40, {5, 0, 25, 40}},  // steep: x at y = 0 and y = n
        {{-1, -1, 50}, 10, {50, 0, 40, 10}},                                      // |a| = 1 counts as steep
    };
    for (const Case& c : cases) {
        LineSegment s{};
        ASSERT_EQ(ClipLineToSpan(c.line, c.n, &s), 0);
        EXPECT_EQ(s.x1, c.want.x1);
        EXPECT_EQ(s.y1, c.want.y1);
        EXPECT_EQ(s.x2, c.want.x2);
        EXPECT_EQ(s.y2, c.want.y2);
    }
    EXPECT_EQ(ClipLineToSpan({1, 0, 0}, 5, nullptr), -5);
}

TEST(Lines, StepAlongDirection)
{
    ImagePoint p{};
    // The first two points give just the direction; the walk starts at the later pair. Without the
    // special case a zero direction would mean dividing by a length of 0.
    ASSERT_EQ(StepAlongDirection(5, 5, 5, 5, 10.0, 3, 4, &p), 0);  // zero direction: start point
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    // The direction is scaled to unit length: (3, 4) / 5 * 5 = (3, 4), added to the start (1, 1).
    ASSERT_EQ(StepAlongDirection(0, 0, 3, 4, 5.0, 1, 1, &p), 0);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 5);
    ASSERT_EQ(StepAlongDirection(0, 0, 3, 4, -10.0, 0, 0, &p), 0);  // backwards to (-6, -8);
    EXPECT_EQ(p.x, -5);                                             // add-half moves whole negative values up by one
    EXPECT_EQ(p.y, -7);
    ASSERT_EQ(StepAlongDirection(0, 0, 10, 0, -0.7, 0, 0, &p), 0);  // -0.7 rounds add-half to 0
    EXPECT_EQ(p.x, 0);
    ASSERT_EQ(StepAlongDirection(0, 0, 10, 0, -1.6, 0, 0, &p), 0);  // -1.6 to -1
    EXPECT_EQ(p.x, -1);

    double x = 0, y = 0;
    // The floating-point form skips the rounding: 2.5 steps along (0.6, 0.8) give (1.5, 2), plus
    // the start (0.25, 0.5).
    ASSERT_EQ(StepAlongDirectionF(0, 0, 3, 4, 2.5, 0.25, 0.5, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 1.75);
    EXPECT_DOUBLE_EQ(y, 2.5);
    EXPECT_EQ(StepAlongDirection(0, 0, 1, 1, 1.0, 0, 0, nullptr), -5);
    // Both output pointers are required.
    EXPECT_EQ(StepAlongDirectionF(0, 0, 1, 1, 1.0, 0, 0, &x, nullptr), -5);
}

TEST(Lines, SegmentBuilders)
{
    LineSegment s{};
    ASSERT_EQ(ReverseSegment(1, 2, 3, 4, &s), 0);
    EXPECT_EQ((std::array<int32_t, 4>{s.x1, s.y1, s.x2, s.y2}), (std::array<int32_t, 4>{3, 4, 1, 2}));
    // The direction (2, 1) turned by a quarter is (-1, 2), laid off from (5, 5); the length is
    // kept and the integers stay exact.
    ASSERT_EQ(PerpendicularSegment(0, 0, 2, 1, 5, 5, &s), 0);
    EXPECT_EQ((std::array<int32_t, 4>{s.x1, s.y1, s.x2, s.y2}), (std::array<int32_t, 4>{5, 5, 4, 7}));
    // Same direction and length, moved to start at (5, 5).
    ASSERT_EQ(ParallelSegment(0, 0, 2, 1, 5, 5, &s), 0);
    EXPECT_EQ((std::array<int32_t, 4>{s.x1, s.y1, s.x2, s.y2}), (std::array<int32_t, 4>{5, 5, 7, 6}));
    EXPECT_EQ(ReverseSegment(0, 0, 1, 1, nullptr), -5);
    EXPECT_EQ(PerpendicularSegment(0, 0, 1, 1, 0, 0, nullptr), -5);
    EXPECT_EQ(ParallelSegment(0, 0, 1, 1, 0, 0, nullptr), -5);
}

TEST(Intersections, SegmentsRoundHalfAwayFromZero)
{
    struct Case {
        // The end points of the two lines, x before y, in the order in which IntersectLines takes
        // them.
        std::array<int32_t, 8> s;
        int rc;
        ImagePoint want;
    };
    // Parallel and collinear lines share the code -2: in the last row the directions (2, 1) and
    // (4, 2) have a cross product of 2 * 2 - 1 * 4 = 0.
    const Case cases[] = {
        {{0, 0, 3, 3, 0, 3, 3, 0}, 0, {2, 2}},                                            // (1.5, 1.5)
        {{0, 0, -3, -3, 0, -3, -3, 0}, 0, {-2, -2}},                                      // (-1.5, -1.5)
        {{0, 0, 10, 0, 4, -5, 4, 5}, 0, {4, 0}},     {{0, 0, 1, 1, 5, 5, 9, 9}, -2, {}},  // collinear
        {{0, 0, 2, 1, 0, 3, 4, 5}, -2, {}},                                               // parallel
    };
    for (const Case& c : cases) {
        // Preset to a value that no case expects, so that a write on failure is noticed.
        ImagePoint p{-99, -99};
        ASSERT_EQ(IntersectLines(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], &p), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(p.x, c.want.x);
            EXPECT_EQ(p.y, c.want.y);
        } else {
            EXPECT_EQ(p.x, -99);  // nothing written
        }
    }
    // The output is optional here, unlike in the builders above; a caller may just ask whether the
    // lines meet.
    EXPECT_EQ(IntersectLines(0, 0, 3, 3, 0, 3, 3, 0, nullptr), 0);
    EXPECT_EQ(IntersectLines(0, 0, 1, 1, 5, 5, 9, 9, nullptr), -2);
}

// 45-degree lines clipped to a span of 1000 make intersection numerators past 2^31.
TEST(Intersections, LongDiagonalsAreExact)
{
    struct Case {
        double c1, c2;  // y = x + c1 and y = -x + c2
        ImagePoint want;
    };
    // x = (c2 - c1) / 2 and y = (c1 + c2) / 2, so 100 and 900 meet at (400, 500).
    const Case cases[] = {{100, 900, {400, 500}}, {-37, 1201, {619, 582}}, {-600, 1600, {1100, 500}}};
    for (const Case& c : cases) {
        LineSegment a{}, b{};
        // Slopes of 1 and -1 count as steep, so both segments run from y = 0 to y = 1000 with
        // whole end points, and clipping adds no rounding error.
        ASSERT_EQ(ClipLineToSpan({1, -1, c.c1}, 1000, &a), 0);
        ASSERT_EQ(ClipLineToSpan({-1, -1, c.c2}, 1000, &b), 0);
        ImagePoint p{};
        ASSERT_EQ(IntersectLines(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2, &p), 0);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        ImagePoint q{};
        // The direct route from the equations must agree with the route through clipped segments.
        ASSERT_EQ(IntersectLineEquations({1, -1, c.c1}, {-1, -1, c.c2}, &q), 0);
        EXPECT_EQ(q.x, c.want.x);
        EXPECT_EQ(q.y, c.want.y);
    }
    // Coordinates near the 32-bit limits neither overflow nor wrap.
    const int32_t big = 2000000000;
    ImagePoint p{};
    // Coordinate differences reach 4 * 10^9, past 32 bits, and a product of two of them, 1.6 *
    // 10^19, is past signed 64 bits as well.
    ASSERT_EQ(IntersectLines(-big, -big, big, big, -big, big, big, -big, &p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // y = x + 2 meets y = -x at (-1, 1): an offset of 2 among coordinates of two billion must not
    // be lost.
    ASSERT_EQ(IntersectLines(-big, -big + 2, big, big + 2, -big, big, big, -big, &p), 0);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, 1);
}

TEST(Intersections, LineEquations)
{
    ImagePoint p{};
    ASSERT_EQ(IntersectLineEquations({1, 0, -5}, {2, -1, 1}, &p), 0);  // x = 5 and y = 2x + 1
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 11);
    ASSERT_EQ(IntersectLineEquations({2, -1, 1}, {3, 0, -15}, &p), 0);  // line 2 vertical, unnormalised
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 11);
    ASSERT_EQ(IntersectLineEquations({1, -1, 0}, {-1, -1, 3}, &p), 0);  // (1.5, 1.5)
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 2);
    // The coefficients differ, but dividing the second line by 2 gives the same slope of 2 with
    // another offset.
    EXPECT_EQ(IntersectLineEquations({2, -1, 0}, {4, -2, 7}, &p), -2);  // parallel before normalising
    // Two verticals, x = 0 and x = -7/3, have no slope to compare and need their own test.
    EXPECT_EQ(IntersectLineEquations({1, 0, 0}, {3, 0, 7}, &p), -2);
    EXPECT_EQ(IntersectLineEquations({1, -1, 0}, {-1, -1, 3}, nullptr), 0);
}

TEST(Measures, DistancesAndCosines)
{
    EXPECT_EQ(SquaredDistance(1, 2, 4, 6), 25);
    EXPECT_DOUBLE_EQ(Distance(1, 2, 4, 6), 5.0);
    EXPECT_EQ(SquaredDistance(-50000, -50000, 50000, 50000), 20000000000LL);  // past 32 bits
    // The difference is 2^32 - 1 and its square is close to 2^64, more than int64_t holds; a
    // wrapped result could turn negative and look like a very short distance.
    EXPECT_EQ(SquaredDistance(INT32_MIN, 0, INT32_MAX, 0), INT64_MAX);        // saturates

    EXPECT_DOUBLE_EQ(SquaredDistanceToLine(0, 0, 10, 0, 3, 5), 25.0);
    // The point lies 10 / sqrt(2) from the diagonal, squared 50; the line is given by its first
    // two points.
    EXPECT_DOUBLE_EQ(SquaredDistanceToLine(0, 0, 10, 10, 10, 0), 50.0);
    EXPECT_DOUBLE_EQ(SquaredDistanceToLine(1, 1, 1, 1, 4, 5), 25.0);  // coincident: distance to the point
    // The squared cross product would be 10^20, so this has to be computed outside 64-bit
    // integers.
    EXPECT_DOUBLE_EQ(SquaredDistanceToLine(0, 0, 100000, 100000, 100000, 0), 5e9);

    // The arguments are the components of two vectors, not points.
    EXPECT_DOUBLE_EQ(Cosine(1, 0, 0, 5), 0.0);
    EXPECT_DOUBLE_EQ(Cosine(2, 2, 3, 3), 1.0);
    EXPECT_DOUBLE_EQ(Cosine(2, 0, -1, 0), -1.0);
    EXPECT_DOUBLE_EQ(SquaredCosine(1, 0, 1, 1), 0.5);
    // A vector of length 0 has no angle; the answer 0 avoids a division by zero but reads the same
    // as a right angle.
    EXPECT_DOUBLE_EQ(SquaredCosine(0, 0, 1, 1), 0.0);  // zero vector
    EXPECT_DOUBLE_EQ(Cosine(3, 4, 0, 0), 0.0);
    EXPECT_NEAR(Cosine(100000, 0, 100000, 100000), std::sqrt(0.5), 1e-12);
}

TEST(Fits, LeastSquaresChoosesTheSmallerResidual)
{
    const ImagePoint row[] = {{0, 7}, {3, 7}, {9, 7}};
    const ImagePoint column[] = {{4, 0}, {4, 5}, {4, 9}, {4, 2}};
    const ImagePoint square[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};  // equal residuals
    const ImagePoint steep[] = {{5, 0}, {6, 10}, {5, 20}, {6, 30}, {5, 40}};
    const ImagePoint slope[] = {{0, 1}, {2, 2}, {4, 3}, {6, 4}};
    LineEquation l{};
    // Two fits compete, y on x and x on y, and the one with the smaller sum of squared residuals
    // is kept. Points in a row leave no residual for y on x.
    ASSERT_EQ(FitLineToPoints(row, 3, &l), 0);
    ExpectLine(l, 0, -1, 7);
    // With equal x values there is no slope of y on x, so the vertical has to come from the other
    // fit.
    ASSERT_EQ(FitLineToPoints(column, 4, &l), 0);
    ExpectLine(l, 1, 0, -4);
    ASSERT_EQ(FitLineToPoints(square, 4, &l), 0);
    ExpectLine(l, 0, -1, 0.5);  // y on x wins the tie
    // For steep the covariance is 0, so both fits reduce to means: y = 20 leaves a residual of
    // 1000, x = 5.4 just 1.2.
    ASSERT_EQ(FitLineToPoints(steep, 5, &l), 0);
    ExpectLine(l, 1, 0, -5.4);  // x on y: the vertical x = 5.4
    ASSERT_EQ(FitLineToPoints(slope, 4, &l), 0);
    ExpectLine(l, 0.5, -1, 1);

    EXPECT_EQ(FitLineToPoints(row, 0, &l), -5);
    EXPECT_EQ(FitLineToPoints(nullptr, 3, &l), -5);
    EXPECT_EQ(FitLineToPoints(row, 3, nullptr), -5);
}

TEST(Fits, DirectedFit)
{
    const ImagePoint steep[] = {{5, 0}, {6, 10}, {5, 20}, {6, 30}, {5, 40}};
    const ImagePoint row[] = {{0, 7}, {3, 7}, {9, 7}};
    const ImagePoint column[] = {{4, 0}, {4, 5}, {4, 9}};
    const ImagePoint slope[] = {{1, 0}, {2, 2}, {3, 4}};  // x = 0.5y + 1, i.e. y = 2x - 2
    LineEquation l{};
    // The third argument fixes the fit, 0 for y on x and 1 for x on y, even when the other would
    // be closer. The points that gave x = 5.4 above give the horizontal y = 20 here.
    ASSERT_EQ(FitLineToPointsDirected(steep, 5, 0, &l), 0);
    ExpectLine(l, 0, -1, 20);
    // Equal x values cannot be fitted as y on x, so the direction gives way to the vertical.
    ASSERT_EQ(FitLineToPointsDirected(column, 3, 0, &l), 0);
    ExpectLine(l, 1, 0, -4);
    ASSERT_EQ(FitLineToPointsDirected(row, 3, 1, &l), 0);
    // The line is y = 7 with b = +1, so code that reads c as the height gets the wrong sign unless
    // it normalises first.
    ExpectLine(l, 0, 1, -7);  // horizontal, left unnormalised
    // x = 0.5y + 1 is turned round to y = 2x - 2 before it is returned.
    ASSERT_EQ(FitLineToPointsDirected(slope, 3, 1, &l), 0);
    ExpectLine(l, 2, -1, -2);
    ASSERT_EQ(FitLineToPointsDirected(column, 3, 1, &l), 0);
    ExpectLine(l, 1, 0, -4);  // x on y with slope 0: the vertical x = mean
    EXPECT_EQ(FitLineToPointsDirected(row, 0, 1, &l), -5);
    EXPECT_EQ(FitLineToPointsDirected(row, 3, 1, nullptr), -5);
}

TEST(Solver, SmallAndDegenerateSystems)
{
    double a1[] = {4.0};
    double b1[] = {10.0};
    // The solution replaces the right-hand side: 4x = 10 leaves 2.5 in b1.
    ASSERT_EQ(SolveLinearSystem(a1, b1, 1), 0);
    EXPECT_DOUBLE_EQ(b1[0], 2.5);

    double zero[9] = {};
    double bz[3] = {1, 2, 3};
    EXPECT_EQ(SolveLinearSystem(zero, bz, 3), -2);

    // The second equation is twice the first, so there are endlessly many solutions; that counts
    // as a failure just like having none.
    double rank1[] = {1, 2, 2, 4};
    double br[] = {1, 2};
    EXPECT_EQ(SolveLinearSystem(rank1, br, 2), -2);

    // Not exactly zero, but too small to divide by: the solver treats such a pivot as singular
    // rather than returning a huge value.
    double tiny[] = {1e-17};
    double bt[] = {1};
    EXPECT_EQ(SolveLinearSystem(tiny, bt, 1), -2);  // negligible pivot

    // The leading entry is 0 although the system is solvable; the equations say that the second
    // unknown is 3 and the first is 7.
    double a2[] = {0, 1, 1, 0};  // needs a swap
    double b2[] = {3, 7};
    ASSERT_EQ(SolveLinearSystem(a2, b2, 2), 0);
    EXPECT_DOUBLE_EQ(b2[0], 7);
    EXPECT_DOUBLE_EQ(b2[1], 3);

    EXPECT_EQ(SolveLinearSystem(a1, b1, 0), -5);
    EXPECT_EQ(SolveLinearSystem(nullptr, b1, 1), -5);
    EXPECT_EQ(SolveLinearSystem(a1, nullptr, 1), -5);
}

// Solves random systems with a known solution, on the stack (n <= 8) and on the heap.
TEST(Solver, RandomSystemsAgainstKnownSolution)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> dist(-100.0, 100.0);
    // 8 is the largest size solved on the stack, and 13 goes to the heap.
    for (int n : {3, 8, 13}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> a(n * n), x(n), b(n, 0.0);
            for (double& v : a) v = dist(rng);
            for (double& v : x) v = dist(rng);
            // b is computed as a * x, row by row, so the solver has to bring x back.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) b[i] += a[i * n + j] * x[j];
            ASSERT_EQ(SolveLinearSystem(a.data(), b.data(), n), 0) << n;
            for (int i = 0; i < n; ++i) ASSERT_NEAR(b[i], x[i], 1e-8) << n << " " << i;
        }
    }
}

TEST(Solver, LargeSystemReportsMissingMemory)
{
    // 9 is the first size that needs an allocation.
    std::vector<double> a(81, 0.0), b(9, 1.0);
    for (int i = 0; i < 9; ++i) a[i * 9 + i] = 2.0;
    {
        // The scope ends the failure mode before the vectors of the next part are checked.
        coretest::FailingAllocator fail;
        EXPECT_EQ(SolveLinearSystem(a.data(), b.data(), 9), -4);
    }
    std::vector<double> a8(64, 0.0), b8(8, 1.0);
    for (int i = 0; i < 8; ++i) a8[i * 8 + i] = 2.0;
    coretest::FailingAllocator fail;
    ASSERT_EQ(SolveLinearSystem(a8.data(), b8.data(), 8), 0);  // n <= 8 needs no allocation
    EXPECT_DOUBLE_EQ(b8[7], 0.5);
}

int64_t Turn(const ImagePoint& a, const ImagePoint& b, const ImagePoint& c)
{
    // Cross product of the edges a-b and b-c. With y pointing down, a positive value is a
    // clockwise turn on screen. Widening before the subtraction matters, since the difference of
    // two int32_t values may need 33 bits.
    return (int64_t{b.x} - a.x) * (int64_t{c.y} - b.y) - (int64_t{b.y} - a.y) * (int64_t{c.x} - b.x);
}

bool AllTurnsPositive(const QuadCorners& q)
{
    // The indices wrap round, so the corners at the seam are tested too. A crossed quad has turns
    // of both signs and fails, and so does one with three corners in a line, whose turn is 0.
    for (int i = 0; i < 4; ++i) {
        if (Turn(q.p[i], q.p[(i + 1) % 4], q.p[(i + 2) % 4]) <= 0) return false;
    }
    return true;
}

TEST(QuadCornersOrder, EveryOrderOfConvexQuadsEndsPositive)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-0.6, 0.6);
    std::uniform_real_distribution<double> radius(50.0, 300.0);
    int quads = 0;
    while (quads < 200) {
        // Four points around an ellipse at increasing angles: a convex quad in one winding.
        double base = jitter(rng) * 5;
        QuadCorners q{};
        double rx = radius(rng), ry = radius(rng);
        // The angles are a quarter turn (about 1.57) apart and shift by at most 0.6 each, so
        // neighbours stay at least 0.37 apart and cannot change places.
        for (int i = 0; i < 4; ++i) {
            double t = base + i * std::numbers::pi / 2 + jitter(rng);
            q.p[i] = {static_cast<int32_t>(std::lround(320 + rx * std::cos(t))),
                      static_cast<int32_t>(std::lround(240 + ry * std::sin(t)))};
        }
        // Rounding to whole pixels could flatten a corner; such a quad is dropped without being
        // counted, so 200 usable ones are still tested.
        if (!AllTurnsPositive(q)) continue;
        ++quads;
        // Must start sorted: next_permutation returns false when it wraps back to this order, and
        // then all 24 orders have been tried.
        std::array<int, 4> perm{0, 1, 2, 3};
        do {
            QuadCorners shuffled{};
            for (int i = 0; i < 4; ++i) shuffled.p[i] = q.p[perm[i]];
            ASSERT_EQ(OrderQuadCorners(&shuffled), 0);
            // Only the winding is checked, since the corner that ends up first depends on the
            // input order.
            ASSERT_TRUE(AllTurnsPositive(shuffled)) << perm[0] << perm[1] << perm[2] << perm[3];
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
}

TEST(QuadCornersOrder, FixedCasesAndDegenerateCorners)
{
    QuadCorners positive{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};  // clockwise on screen
    QuadCorners q = positive;
    // A quad that already winds the right way keeps its first corner as well as its order.
    ASSERT_EQ(OrderQuadCorners(&q), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.p[i].x, positive.p[i].x);
        EXPECT_EQ(q.p[i].y, positive.p[i].y);
    }

    // The same square wound the other way: its first turn is -100. Exchanging two opposite corners
    // reverses the winding and leaves P1 and P3 in place.
    QuadCorners reversed{{{0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    ASSERT_EQ(OrderQuadCorners(&reversed), 0);
    EXPECT_EQ(reversed.p[0].x, 10);  // P0 and P2 swapped
    EXPECT_EQ(reversed.p[0].y, 0);
    EXPECT_EQ(reversed.p[2].x, 0);
    EXPECT_EQ(reversed.p[2].y, 10);

    QuadCorners collinear{{{0, 0}, {5, 5}, {10, 10}, {0, 10}}};
    QuadCorners before = collinear;
    // Three corners on the diagonal y = x make one turn 0, so no order can give four positive
    // turns; the corners stay as they were.
    EXPECT_EQ(OrderQuadCorners(&collinear), -2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(collinear.p[i].x, before.p[i].x);

    // Geometry at the sentinel range keeps exact signs.
    QuadCorners far{{{-kFarCoordinate, -kFarCoordinate},
                     {kFarCoordinate, -kFarCoordinate},
                     {kFarCoordinate, kFarCoordinate},
                     {-kFarCoordinate, kFarCoordinate}}};
    EXPECT_EQ(OrderQuadCorners(&far), 0);
    EXPECT_TRUE(AllTurnsPositive(far));
    EXPECT_EQ(OrderQuadCorners(nullptr), -5);
}

}  // namespace
}  // namespace pyxora
