/*
 * Solves the eight coefficients of a projective map from four corner pairs, then applies them to a
 * lattice of grid points or to a single one. The grid functions check their arguments, call
 * SolveHomography and let WalkLattice hand each mapped position to a lambda that stores it or
 * reads a pixel. The centre variants go through WalkCentres, which walks a lattice of doubled
 * density and passes on its odd points. The two point samplers are independent of the solver and
 * take coordinates computed beforehand.
 */
#include "decode/homography.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pyxora {
namespace {

// Solves for h0..h7 mapping grid corners onto image corners.
int SolveHomography(const QuadCorners& image, const QuadCorners& grid, double h[8])
{
    // Rows 0 to 3 hold the x equations of the four corners and rows 4 to 7 the y equations;
    // entries not set below stay zero.
    double a[64] = {};
    for (int i = 0; i < 4; ++i) {
        const double u = grid.p[i].x, v = grid.p[i].y;
        const double x = image.p[i].x, y = image.p[i].y;
        double* r1 = a + i * 8;
        double* r2 = a + (i + 4) * 8;
        r1[0] = u;
        r1[1] = v;
        r1[2] = 1;
        // Multiplying X = (h0 u + h1 v + h2) / W by W and moving the h6 and h7 terms to the left
        // makes the equation linear. The grid corner (10, 0) at image x = 20 gives the row 10, 0,
        // 1, 0, 0, 0, -200, 0 with right side 20.
        r1[6] = -u * x;
        r1[7] = -v * x;
        // h carries the right side into the solver and the coefficients out of it.
        h[i] = x;
        r2[3] = u;
        r2[4] = v;
        r2[5] = 1;
        r2[6] = -u * y;
        r2[7] = -v * y;
        h[i + 4] = y;
    }
    return SolveLinearSystem(a, h, 8);
}

// Walks the lattice u = 0..uCount-1, v = 0..vCount-1 incrementally and calls
// emit(u, v, x, y) with the mapped coordinates.
template<class Emit>
void WalkLattice(const double h[8], int32_t uCount, int32_t vCount, Emit&& emit)
{
    // At (0, 0) the numerators are h2 and h5 and W is 1. A step in u adds h0, h3 and h6, a step in
    // v adds h1, h4 and h7. The row start has its own sums, so rounding errors gathered along one
    // row do not enter the next.
    double rowX = h[2], rowY = h[5], rowW = 1.0;
    for (int32_t v = 0; v < vCount; ++v) {
        double nx = rowX, ny = rowY, w = rowW;
        for (int32_t u = 0; u < uCount; ++u) {
            // W can reach zero on the horizon of the map. The quotient is then infinite or NaN,
            // which the rounding callers clamp to a far coordinate.
            emit(u, v, nx / w, ny / w);
            nx += h[0];
            ny += h[3];
            w += h[6];
        }
        rowX += h[1];
        rowY += h[4];
        rowW += h[7];
    }
}

bool GridArgumentsOk(int32_t columns, int32_t rows)
{
    return columns >= 1 && rows >= 1;
}

}  // namespace

int MapGridPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns, int32_t rows,
                       ImagePoint* out)
{
    if (out == nullptr || !GridArgumentsOk(columns, rows)) return kCoreBadArgument;
    double h[8];
    if (int rc = SolveHomography(imageCorners, gridCorners, h); rc != kCoreOk) return rc;
    const size_t cols = static_cast<size_t>(columns);
    WalkLattice(h, columns, rows, [&](int32_t u, int32_t v, double x, double y) {
        // The index is formed in size_t because rows * columns can exceed 32 bits.
        out[static_cast<size_t>(v) * cols + static_cast<size_t>(u)] = {RoundAddHalf(x), RoundAddHalf(y)};
    });
    return kCoreOk;
}

int SampleGridPerspective(const ImageView& image, const QuadCorners& imageCorners, const QuadCorners& gridCorners,
                          int32_t columns, int32_t rows, uint8_t fill, uint8_t* out)
{
    if (out == nullptr || image.pixels == nullptr || image.width < 1 || image.height < 1 ||
        !GridArgumentsOk(columns, rows))
        return kCoreBadArgument;
    double h[8];
    if (int rc = SolveHomography(imageCorners, gridCorners, h); rc != kCoreOk) return rc;
    const size_t cols = static_cast<size_t>(columns);
    const size_t s = static_cast<size_t>(std::max(image.width, image.stride));
    WalkLattice(h, columns, rows, [&](int32_t u, int32_t v, double x, double y) {
        const int32_t px = RoundAddHalf(x), py = RoundAddHalf(y);
        out[static_cast<size_t>(v) * cols + static_cast<size_t>(u)] =
            static_cast<uint32_t>(px) < static_cast<uint32_t>(image.width) &&
                    static_cast<uint32_t>(py) < static_cast<uint32_t>(image.height)
                ? image.pixels[static_cast<size_t>(py) * s + static_cast<size_t>(px)]
                : fill;
    });
    return kCoreOk;
}

namespace {

// Walks the doubled lattice and calls emit(module index, x, y) at every module centre.
template<class Emit>
int WalkCentres(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns, int32_t rows,
                Emit&& emit)
{
    double h[8];
    if (int rc = SolveHomography(imageCorners, gridCorners, h); rc != kCoreOk) return rc;
    const size_t cols = static_cast<size_t>(columns);
    // The sums are 64-bit because 2 * columns + 1 can pass the int32 range; the largest count that
    // fits is 1073741823.
    const int64_t uCount = 2 * int64_t{columns} + 1, vCount = 2 * int64_t{rows} + 1;
    if (uCount > INT32_MAX || vCount > INT32_MAX) return kCoreBadArgument;
    WalkLattice(h, static_cast<int32_t>(uCount), static_cast<int32_t>(vCount),
                [&](int32_t u, int32_t v, double x, double y) {
                    // Two columns give u = 0..4, of which 1 and 3 are centres and become module
                    // columns 0 and 1 through u / 2. Even points lie on module edges and are
                    // skipped.
                    if ((u & 1) == 0 || (v & 1) == 0) return;
                    emit(static_cast<size_t>(v / 2) * cols + static_cast<size_t>(u / 2), x, y);
                });
    return kCoreOk;
}

}  // namespace

int MapGridCentresPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns,
                              int32_t rows, ImagePoint* out)
{
    if (out == nullptr || !GridArgumentsOk(columns, rows)) return kCoreBadArgument;
    return WalkCentres(imageCorners, gridCorners, columns, rows, [&](size_t i, double x, double y) {
        out[i] = {RoundAddHalf(x), RoundAddHalf(y)};
    });
}

int MapGridCentresPerspectiveF(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t columns,
                               int32_t rows, double* outX, double* outY)
{
    if (outX == nullptr || outY == nullptr || !GridArgumentsOk(columns, rows)) return kCoreBadArgument;
    return WalkCentres(imageCorners, gridCorners, columns, rows, [&](size_t i, double x, double y) {
        // Infinite or NaN values are stored as they are; SamplePointsBilinear answers them with
        // its fill value.
        outX[i] = x;
        outY[i] = y;
    });
}

int MapPointPerspective(const QuadCorners& imageCorners, const QuadCorners& gridCorners, int32_t u, int32_t v,
                        ImagePoint* out)
{
    if (out == nullptr) return kCoreBadArgument;
    double h[8];
    if (int rc = SolveHomography(imageCorners, gridCorners, h); rc != kCoreOk) return rc;
    const double w = h[6] * u + h[7] * v + 1.0;
    const double x = (h[0] * u + h[1] * v + h[2]) / w;
    const double y = (h[3] * u + h[4] * v + h[5]) / w;
    // A point with W = 0 is reported instead of clamped, and the output keeps its old value.
    if (!std::isfinite(x) || !std::isfinite(y)) return kCoreDegenerate;
    *out = {RoundAddHalf(x), RoundAddHalf(y)};
    return kCoreOk;
}

int SamplePointsNearest(const uint8_t* image, int32_t width, int32_t height, int32_t stride, const ImagePoint* points,
                        int32_t count, uint8_t* out, uint8_t fill)
{
    if (image == nullptr || points == nullptr || out == nullptr || width < 1 || height < 1 || count < 1) {
        return kCoreBadArgument;
    }
    // Taking the larger value keeps rows from overlapping when the stride is given as 0 or too
    // small.
    const size_t s = static_cast<size_t>(std::max(width, stride));
    for (int32_t i = 0; i < count; ++i) {
        const ImagePoint p = points[i];
        out[i] = (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
                     ? image[static_cast<size_t>(p.y) * s + static_cast<size_t>(p.x)]
                     : fill;
    }
    return kCoreOk;
}

int SamplePointsBilinear(const uint8_t* image, int32_t width, int32_t height, int32_t stride, const double* xs,
                         const double* ys, int32_t count, uint8_t* out, uint8_t fill)
{
    if (image == nullptr || xs == nullptr || ys == nullptr || out == nullptr || width < 1 || height < 1 || count < 1) {
        return kCoreBadArgument;
    }
    const size_t s = static_cast<size_t>(std::max(width, stride));
    for (int32_t i = 0; i < count; ++i) {
        const double x = xs[i], y = ys[i];
        // This must come before the range test: comparisons with NaN are false, so NaN would pass
        // it and reach the conversion to size_t.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            out[i] = fill;
            continue;
        }
        const double fx0 = std::floor(x), fy0 = std::floor(y);
        // The cell reads one pixel to the right and one below. With width 10, x = 8.5 uses columns
        // 8 and 9, while x = 9.0 would need column 10 and gets the fill value.
        if (fx0 < 0 || fy0 < 0 || fx0 + 1 >= width || fy0 + 1 >= height) {
            out[i] = fill;
            continue;
        }
        const size_t x0 = static_cast<size_t>(fx0), y0 = static_cast<size_t>(fy0);
        const uint8_t* row = image + y0 * s + x0;
        // The fractions weight the right and lower pixels. With fx = 0.25 and fy = 0.5, an upper
        // pair 100, 200 gives 125, a lower pair 50, 150 gives 75, and the result is 100.
        const double fx = x - fx0, fy = y - fy0;
        const double top = (1 - fx) * row[0] + fx * row[1];
        const double bottom = (1 - fx) * row[s] + fx * row[s + 1];
        const double value = top * (1 - fy) + bottom * fy;
        // The clamp keeps the conversion inside the byte range; the cast then drops the fraction,
        // so 99.9 becomes 99.
        out[i] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    return kCoreOk;
}

}  // namespace pyxora
