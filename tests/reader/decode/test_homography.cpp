/*
 * Checks the perspective maps from grid coordinates to image pixels and the samplers that read
 * pixels at the mapped points. Each map takes the image quad first and the grid quad second, with
 * corners paired by index, and the grid maps write their points row by row. Results on random
 * quads are compared with the closed form in SquareToQuad. Mapped points feed the samplers, which
 * write a fill value for points outside the image. Return codes are 0 for success, -5 for bad
 * arguments and -2 for a singular system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "decode/homography.h"

namespace pyxora {
namespace {

// Closed-form map of the unit square onto a quad (corners for (0,0), (1,0), (1,1), (0,1)), an
// independent reference for the solved perspective map.
struct SquareToQuad {
    // Coefficients of x = (a s + b t + c) / (g s + h t + 1) and y = (d s + e t + f) / (g s + h t +
    // 1), with s and t from 0 to 1 inside the quad.
    double a, b, c, d, e, f, g, h;
    explicit SquareToQuad(const QuadCorners& q)
    {
        const double x0 = q.p[0].x, y0 = q.p[0].y, x1 = q.p[1].x, y1 = q.p[1].y;
        const double x2 = q.p[2].x, y2 = q.p[2].y, x3 = q.p[3].x, y3 = q.p[3].y;
        // Both sums are zero for a parallelogram, which makes g and h zero and the map affine.
        const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        // Cross product of the two edges meeting at corner 2; it is zero, and the map undefined,
        // when they are parallel. RandomQuad avoids this: one product has magnitude at least 330 *
        // 190, the other at most 140 * 130.
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        // These choices put the corners in place: at (1, 0) the numerator is a + c = x1 (1 + g)
        // and the divisor is 1 + g, which gives x1.
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        c = x0;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
        f = y0;
    }
    void Map(double s, double t, double* x, double* y) const
    {
        const double w = g * s + h * t + 1;
        *x = (a * s + b * t + c) / w;
        *y = (d * s + e * t + f) / w;
    }
};

QuadCorners Rect(int32_t w, int32_t h)
{
    return {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
}

// Each corner moves by at most 60 in x and y, which keeps the quad convex. Braced initialisers are
// evaluated left to right, so the draws have a fixed order.
QuadCorners RandomQuad(std::mt19937& rng)
{
    std::uniform_int_distribution<int32_t> j(-60, 60);
    return {{{100 + j(rng), 80 + j(rng)},
             {520 + j(rng), 90 + j(rng)},
             {540 + j(rng), 400 + j(rng)},
             {90 + j(rng), 390 + j(rng)}}};
}

TEST(Perspective, IdenticalCornersMapEveryPointOntoItself)
{
    const QuadCorners corners = Rect(20, 10);
    std::vector<ImagePoint> out(21 * 11);
    ASSERT_EQ(MapGridPerspective(corners, corners, 21, 11, out.data()), 0);
    for (int v = 0; v < 11; ++v) {
        for (int u = 0; u < 21; ++u) {
            ASSERT_EQ(out[v * 21 + u].x, u);
            ASSERT_EQ(out[v * 21 + u].y, v);
        }
    }
    ImagePoint p{};
    ASSERT_EQ(MapPointPerspective(corners, corners, 7, 3, &p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 3);
}

TEST(Perspective, RandomHomographyAgreesWithDirectEvaluation)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 25; ++trial) {
        const QuadCorners image = RandomQuad(rng);
        const SquareToQuad ref(image);

        // Whole grid, corner points at u = 0 and u = n - 1.
        const int32_t cols = 29, rows = 23;
        std::vector<ImagePoint> grid(cols * rows);
        ASSERT_EQ(MapGridPerspective(image, Rect(cols - 1, rows - 1), cols, rows, grid.data()), 0);
        for (int v = 0; v < rows; ++v) {
            for (int u = 0; u < cols; ++u) {
                double x, y;
                // Grid corners are at cols - 1 and rows - 1, so dividing by these maps the last
                // point to exactly 1.
                ref.Map(u / double(cols - 1), v / double(rows - 1), &x, &y);
                // Image points are integers, so a one-pixel tolerance allows for the loss of the
                // fraction.
                ASSERT_NEAR(grid[v * cols + u].x, x, 1.0) << u << "," << v;
                ASSERT_NEAR(grid[v * cols + u].y, y, 1.0) << u << "," << v;
                ImagePoint single{};
                ASSERT_EQ(MapPointPerspective(image, Rect(cols - 1, rows - 1), u, v, &single), 0);
                ASSERT_NEAR(grid[v * cols + u].x, single.x, 1);
                ASSERT_NEAR(grid[v * cols + u].y, single.y, 1);
            }
        }

        // Module centres on the doubled lattice: corners in half-module units.
        for (int32_t n : {1, 43}) {
            // On this lattice module i spans 2i to 2i + 2 and its centre is the integer 2i + 1.
            // For n = 43 the last centre is 85 of 86.
            const QuadCorners half = Rect(2 * n, 2 * n);
            std::vector<ImagePoint> centres(n * n);
            std::vector<double> fx(n * n), fy(n * n);
            ASSERT_EQ(MapGridCentresPerspective(image, half, n, n, centres.data()), 0);
            ASSERT_EQ(MapGridCentresPerspectiveF(image, half, n, n, fx.data(), fy.data()), 0);
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    double x, y;
                    ref.Map((2 * i + 1) / (2.0 * n), (2 * j + 1) / (2.0 * n), &x, &y);
                    const int k = j * n + i;
                    // The floating-point variant keeps the fraction, so the tolerance can be
                    // tight.
                    ASSERT_NEAR(fx[k], x, 1e-6) << n << ": " << i << "," << j;
                    ASSERT_NEAR(fy[k], y, 1e-6) << n << ": " << i << "," << j;
                    ASSERT_NEAR(centres[k].x, x, 1.0);
                    ASSERT_NEAR(centres[k].y, y, 1.0);
                }
            }
        }
    }
}

TEST(Perspective, SingleCentreIsTheLatticePointOneOne)
{
    const QuadCorners image{{{10, 10}, {50, 14}, {47, 60}, {8, 55}}};
    const QuadCorners half = Rect(2, 2);
    ImagePoint centre{}, direct{};
    ASSERT_EQ(MapGridCentresPerspective(image, half, 1, 1, &centre), 0);
    ASSERT_EQ(MapPointPerspective(image, half, 1, 1, &direct), 0);
    EXPECT_EQ(centre.x, direct.x);
    EXPECT_EQ(centre.y, direct.y);
}

TEST(Perspective, BadArgumentsAndSingularCorners)
{
    const QuadCorners square = Rect(10, 10);
    const QuadCorners point{{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
    // Preset to -7 so that a write by a failed call shows.
    ImagePoint out[4] = {{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}};
    double x[4] = {}, y[4] = {};
    EXPECT_EQ(MapGridPerspective(square, square, 2, 2, nullptr), -5);
    EXPECT_EQ(MapGridPerspective(square, square, 0, 2, out), -5);
    EXPECT_EQ(MapGridCentresPerspective(square, square, 2, 0, out), -5);
    EXPECT_EQ(MapGridCentresPerspectiveF(square, square, 2, 2, x, nullptr), -5);
    EXPECT_EQ(MapPointPerspective(square, square, 1, 1, nullptr), -5);
    // Grid corners all in one place give a singular system; nothing is written.
    EXPECT_EQ(MapGridPerspective(square, point, 2, 2, out), -2);
    EXPECT_EQ(MapGridCentresPerspective(square, point, 2, 2, out), -2);
    EXPECT_EQ(MapGridCentresPerspectiveF(square, point, 2, 2, x, y), -2);
    EXPECT_EQ(MapPointPerspective(square, point, 1, 1, out), -2);
    EXPECT_EQ(out[0].x, -7);
}

TEST(Perspective, PointsOnTheVanishingLineStayOutsideTheImage)
{
    // This map sends grid column u = 2 to infinity (W = 1 - u / 2).
    const QuadCorners image{{{0, 0}, {2, 0}, {2, 2}, {0, 1}}};
    const QuadCorners grid = Rect(1, 1);
    ImagePoint p{};
    // Either outcome is accepted: rounding in the solve can leave the divisor at exactly zero or
    // merely tiny.
    const int rc = MapPointPerspective(image, grid, 2, 0, &p);
    if (rc == 0) {
        // Widening first keeps abs defined for the lowest int32_t value.
        EXPECT_GE(std::abs(int64_t{p.x}), 1000000);  // clamped far away, never wrapped
    } else {
        EXPECT_EQ(rc, -2);
    }
    // At v = 0 the exact x is u / (1 - u / 2): 0, 2, infinite, -6, -4 for u from 0 to 4. The grid
    // call succeeds as a whole, and the point at u = 2 has to fall outside the 2 x 2 image.
    std::vector<ImagePoint> row(5);
    ASSERT_EQ(MapGridPerspective(image, grid, 5, 1, row.data()), 0);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    std::vector<uint8_t> values(5);
    ASSERT_EQ(SamplePointsNearest(pixels, 2, 2, 2, row.data(), 5, values.data(), 99), 0);
    EXPECT_EQ(values[2], 99);
}

TEST(Samplers, GridInOnePassReadsWhatTheMapAndNearestRead)
{
    // Random patches, many reaching past the image, over a 37 x 29 image with a wider stride: the
    // one-pass sampler gives the values of MapGridPerspective followed by SamplePointsNearest.
    const int32_t w = 37, h = 29, stride = 41;
    std::mt19937 rng(3);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * h);
    for (uint8_t& v : pixels) v = static_cast<uint8_t>(rng());
    const ImageView image{pixels.data(), w, h, stride};
    std::uniform_real_distribution<double> at(-12.0, 48.0);
    for (int trial = 0; trial < 40; ++trial) {
        QuadCorners quad;
        for (auto& p : quad.p) p = {static_cast<int32_t>(at(rng)), static_cast<int32_t>(at(rng))};
        const int32_t cols = 1 + static_cast<int32_t>(rng() % 23), rows = 1 + static_cast<int32_t>(rng() % 19);
        // The extra width of 0 to 2 means that the last point need not lie on a corner. With one
        // row, or one column and no extra width, the corners collapse onto a line, so the return
        // codes are compared as well as the values.
        const QuadCorners grid = Rect(cols - 1 + trial % 3, rows - 1);
        std::vector<ImagePoint> points(static_cast<size_t>(cols) * rows);
        std::vector<uint8_t> want(points.size()), got(points.size(), 1);
        const int rc = MapGridPerspective(quad, grid, cols, rows, points.data());
        ASSERT_EQ(SampleGridPerspective(image, quad, grid, cols, rows, 9, got.data()), rc) << trial;
        if (rc != 0) continue;
        ASSERT_EQ(SamplePointsNearest(pixels.data(), w, h, stride, points.data(), cols * rows, want.data(), 9), 0);
        EXPECT_EQ(got, want) << trial;
    }
    uint8_t out[4];
    const QuadCorners square = Rect(1, 1);
    EXPECT_EQ(SampleGridPerspective(image, square, square, 2, 2, 0, nullptr), -5);
    EXPECT_EQ(SampleGridPerspective(ImageView{}, square, square, 2, 2, 0, out), -5);
    EXPECT_EQ(SampleGridPerspective(image, square, square, 0, 2, 0, out), -5);
}

TEST(Samplers, Nearest)
{
    // 3 x 2 image in a buffer with stride 4; the padding byte must never be read as a pixel.
    const uint8_t image[8] = {10, 11, 12, 200, 20, 21, 22, 201};
    // Point (2, 1) reads index 1 * 4 + 2 = 6, which holds 22. Point (3, 0) would land on the
    // padding byte 200 and gets the fill value 7 instead.
    const ImagePoint pts[] = {{0, 0}, {2, 1}, {3, 0}, {-1, 0}, {0, 2}, {1, -1}, {1, 1}};
    uint8_t out[7] = {};
    ASSERT_EQ(SamplePointsNearest(image, 3, 2, 4, pts, 7, out, 7), 0);
    const uint8_t want[7] = {10, 22, 7, 7, 7, 7, 21};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], want[i]) << i;

    // A stride below the width is taken as the width.
    const uint8_t packed[6] = {1, 2, 3, 4, 5, 6};
    const ImagePoint second{0, 1};
    // With a width of 3, point (0, 1) reads index 3, value 4; the given stride of 1 would read
    // index 1, value 2.
    ASSERT_EQ(SamplePointsNearest(packed, 3, 2, 1, &second, 1, out, 0), 0);
    EXPECT_EQ(out[0], 4);

    EXPECT_EQ(SamplePointsNearest(nullptr, 3, 2, 4, pts, 1, out, 0), -5);
    EXPECT_EQ(SamplePointsNearest(image, 3, 2, 4, nullptr, 1, out, 0), -5);
    EXPECT_EQ(SamplePointsNearest(image, 3, 2, 4, pts, 1, nullptr, 0), -5);
    EXPECT_EQ(SamplePointsNearest(image, 0, 2, 4, pts, 1, out, 0), -5);
    EXPECT_EQ(SamplePointsNearest(image, 3, 0, 4, pts, 1, out, 0), -5);
    // An empty point list counts as a bad argument, not as a successful no-op.
    EXPECT_EQ(SamplePointsNearest(image, 3, 2, 4, pts, 0, out, 0), -5);
}

TEST(Samplers, Bilinear)
{
    // 3 x 3 image, stride 3.
    const uint8_t image[9] = {0, 100, 50, 200, 255, 60, 70, 80, 90};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y;
        uint8_t want;
    };
    // Interpolation needs a right and a lower neighbour, so x and y must be at least 0 and below
    // 2. Huge, infinite and NaN values must be rejected before conversion to an integer, which
    // would be undefined; NaN fails every ordered comparison, so a plain x < 0 or x >= limit test
    // would let it through.
    const Case cases[] = {
        {0.5, 0.5, 138},                                                     // (50 + 227.5) / 2 = 138.75, truncated
        {0.0, 0.0, 0},   {1.0, 0.0, 100}, {0.25, 0.0, 25}, {1.5, 1.5, 121},  // (157.5 + 85) / 2 = 121.25
        {2.0, 0.5, 9},                                                       // last column: never interpolated
        {0.5, 2.0, 9},                                                       // last row
        {-0.5, 0.5, 9},  {0.5, -0.01, 9}, {1e300, 0.5, 9}, {inf, 0.5, 9},   {0.5, std::nan(""), 9},
    };
    for (const Case& c : cases) {
        uint8_t out = 0;
        ASSERT_EQ(SamplePointsBilinear(image, 3, 3, 3, &c.x, &c.y, 1, &out, 9), 0);
        EXPECT_EQ(out, c.want) << c.x << "," << c.y;
    }
    const double x = 0.5, y = 0.5;
    uint8_t out = 0;
    EXPECT_EQ(SamplePointsBilinear(nullptr, 3, 3, 3, &x, &y, 1, &out, 0), -5);
    EXPECT_EQ(SamplePointsBilinear(image, 3, 3, 3, nullptr, &y, 1, &out, 0), -5);
    EXPECT_EQ(SamplePointsBilinear(image, 3, 3, 3, &x, nullptr, 1, &out, 0), -5);
    EXPECT_EQ(SamplePointsBilinear(image, 3, 3, 3, &x, &y, 1, nullptr, 0), -5);
    EXPECT_EQ(SamplePointsBilinear(image, 3, 3, 3, &x, &y, 0, &out, 0), -5);
    EXPECT_EQ(SamplePointsBilinear(image, 3, -1, 3, &x, &y, 1, &out, 0), -5);
}

}  // namespace
}  // namespace pyxora
