#include "hanxin/hx_sample.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace pyxora {
namespace {

bool Known(ImagePoint p) { return !(p.x == -1 && p.y == -1); }

// Lattice points (column, row in half modules) of the four corner centres.
void CornerLattice(int n, HxPointF out[4]) {
  out[0] = {11.0, 11.0};
  out[1] = {2.0 * n - 11, 11.0};
  out[2] = {2.0 * n - 11, 2.0 * n - 11};
  out[3] = {3.0, 2.0 * n - 3};
}

// Projective map from lattice (u, v) to image (x, y) through four point pairs.
struct Projective {
  double h[8] = {};

  bool Solve(const HxPointF lattice[4], const HxPointF image[4]) {
    double a[64] = {};
    double b[8] = {};
    for (int i = 0; i < 4; ++i) {
      const double u = lattice[i].x, v = lattice[i].y, x = image[i].x, y = image[i].y;
      double* r1 = &a[(2 * i) * 8];
      double* r2 = &a[(2 * i + 1) * 8];
      r1[0] = u, r1[1] = v, r1[2] = 1, r1[6] = -u * x, r1[7] = -v * x;
      r2[3] = u, r2[4] = v, r2[5] = 1, r2[6] = -u * y, r2[7] = -v * y;
      b[2 * i] = x;
      b[2 * i + 1] = y;
    }
    if (SolveLinearSystem(a, b, 8) != 0) return false;
    for (int i = 0; i < 8; ++i) {
      if (!std::isfinite(b[i])) return false;
      h[i] = b[i];
    }
    return true;
  }

  HxPointF Map(double u, double v) const {
    const double w = h[6] * u + h[7] * v + 1.0;
    if (w == 0.0) return {1e18, 1e18};
    return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
  }
};

ImagePoint Round(HxPointF p) { return ImagePoint{RoundAddHalf(p.x), RoundAddHalf(p.y)}; }

// The centre of a corner pattern's square near `guess`: the dark region (8-connected, inside a
// window of a few modules) whose bounding box measures 2 to 4.5 modules a side, which fills more
// than half of that box and whose centroid lies within `reach` modules of the guess. Keeps the
// guess when no region fits.
HxPointF RefineSquareCentre(const HxImage& image, HxPointF guess, double module, double reach) {
  if (!(module > 0.5) || !std::isfinite(guess.x) || !std::isfinite(guess.y)) return guess;
  const double half = (reach + 2.5) * module;
  const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(guess.x - half)));
  const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(guess.y - half)));
  const int64_t x1 = std::min<int64_t>(image.width - 1, int64_t(std::ceil(guess.x + half)));
  const int64_t y1 = std::min<int64_t>(image.height - 1, int64_t(std::ceil(guess.y + half)));
  if (x0 > x1 || y0 > y1) return guess;
  const int32_t ww = int32_t(x1 - x0 + 1), wh = int32_t(y1 - y0 + 1);
  std::vector<uint8_t> seen(size_t(ww) * size_t(wh), 0);
  std::vector<ImagePoint> stack;
  HxPointF best = guess;
  // Regions are scored by their distance from the guess and how far their box is from 3 x 3
  // modules, both in modules.
  double bestScore = reach + 1.0;
  const double searchRadius = reach * module;
  for (int32_t sy = 0; sy < wh; ++sy) {
    for (int32_t sx = 0; sx < ww; ++sx) {
      const int32_t ix = int32_t(x0) + sx, iy = int32_t(y0) + sy;
      if (seen[size_t(sy) * size_t(ww) + size_t(sx)] || !image.Dark(ix, iy)) continue;
      if (std::hypot(ix - guess.x, iy - guess.y) > searchRadius) continue;
      double sumX = 0, sumY = 0;
      int64_t count = 0;
      int32_t bx0 = sx, by0 = sy, bx1 = sx, by1 = sy;
      bool touchesWindow = false;
      stack.assign(1, ImagePoint{sx, sy});
      seen[size_t(sy) * size_t(ww) + size_t(sx)] = 1;
      while (!stack.empty()) {
        const ImagePoint p = stack.back();
        stack.pop_back();
        sumX += p.x;
        sumY += p.y;
        ++count;
        bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int32_t qx = p.x + dx, qy = p.y + dy;
            if (qx < 0 || qy < 0 || qx >= ww || qy >= wh) {
              touchesWindow = true;
              continue;
            }
            uint8_t& s = seen[size_t(qy) * size_t(ww) + size_t(qx)];
            if (s || !image.Dark(int32_t(x0) + qx, int32_t(y0) + qy)) continue;
            s = 1;
            stack.push_back(ImagePoint{qx, qy});
          }
      }
      const double bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
      if (touchesWindow || bw < 2.0 * module || bh < 2.0 * module || bw > 4.5 * module || bh > 4.5 * module ||
          2.0 * double(count) <= bw * bh) {
        continue;
      }
      const HxPointF c{sumX / double(count) + double(x0), sumY / double(count) + double(y0)};
      const double d = std::hypot(c.x - guess.x, c.y - guess.y) / module;
      const double score = d + (std::fabs(bw - 3.0 * module) + std::fabs(bh - 3.0 * module)) / module;
      if (d <= reach && score < bestScore) {
        bestScore = score;
        best = c;
      }
    }
  }
  return best;
}

}  // namespace

bool HanXinCornerCentres(const HanXinCandidate& c, int size, HxPointF out[4]) {
  HxPointF lattice[4];
  CornerLattice(size, lattice);
  int known[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    if (Known(c.R[k])) known[count++] = k;
    out[k] = {double(c.R[k].x), double(c.R[k].y)};
  }
  if (count == 4) return true;
  if (count == 3) {
    // Affine map through the three known corners.
    double a[9], bx[3], by[3];
    for (int i = 0; i < 3; ++i) {
      const HxPointF l = lattice[known[i]];
      a[3 * i] = l.x, a[3 * i + 1] = l.y, a[3 * i + 2] = 1.0;
      bx[i] = out[known[i]].x;
      by[i] = out[known[i]].y;
    }
    double a2[9];
    std::copy(a, a + 9, a2);
    if (SolveLinearSystem(a, bx, 3) != 0 || SolveLinearSystem(a2, by, 3) != 0) return false;
    for (int k = 0; k < 4; ++k) {
      if (Known(c.R[k])) continue;
      const HxPointF l = lattice[k];
      out[k] = {bx[0] * l.x + bx[1] * l.y + bx[2], by[0] * l.x + by[1] * l.y + by[2]};
    }
    return true;
  }
  if (count == 2) {
    // Similarity through the two known corners (modules are square; both systems have y down).
    using C = std::complex<double>;
    const C l0(lattice[known[0]].x, lattice[known[0]].y), l1(lattice[known[1]].x, lattice[known[1]].y);
    const C i0(out[known[0]].x, out[known[0]].y), i1(out[known[1]].x, out[known[1]].y);
    if (std::abs(l1 - l0) == 0.0 || std::abs(i1 - i0) == 0.0) return false;
    const C s = (i1 - i0) / (l1 - l0);
    for (int k = 0; k < 4; ++k) {
      if (Known(c.R[k])) continue;
      const C p = i0 + s * (C(lattice[k].x, lattice[k].y) - l0);
      out[k] = {p.real(), p.imag()};
    }
    return true;
  }
  return false;
}

bool SampleHanXinGrid(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                      const HanXinCandidate& candidate, const HanXinGridShape& shape, ImagePoint* points,
                      uint8_t* modules) {
  if (pixels == nullptr || points == nullptr || modules == nullptr || width <= 0 || height <= 0) return false;
  const HxImage image{pixels, width, height, std::max(stride, width)};
  if (!image.Inside(candidate.R[1]) && !image.Inside(candidate.R[3])) return false;
  const int n = shape.size;
  if (n < 23 || n > 189) return false;
  HxPointF corners[4];
  if (!HanXinCornerCentres(candidate, n, corners)) return false;
  HxPointF lattice[4];
  CornerLattice(n, lattice);
  // Module size from the corners' spread; then every centre to sub-pixel precision, and a
  // constructed centre moved onto the square found near it.
  const double spread = std::hypot(corners[2].x - corners[0].x, corners[2].y - corners[0].y) +
                        std::hypot(corners[3].x - corners[1].x, corners[3].y - corners[1].y);
  const double diagonalModules = std::hypot(lattice[2].x - lattice[0].x, lattice[2].y - lattice[0].y) / 2.0 +
                                 std::hypot(lattice[3].x - lattice[1].x, lattice[3].y - lattice[1].y) / 2.0;
  const double module = spread / diagonalModules;
  for (int k = 0; k < 4; ++k) {
    const bool constructed = candidate.R[k].x == -1 && candidate.R[k].y == -1;
    corners[k] = RefineSquareCentre(image, corners[k], module, constructed ? 3.5 : 0.75);
  }
  Projective map;
  if (!map.Solve(lattice, corners)) return false;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      const ImagePoint p = Round(map.Map(2.0 * col + 1, 2.0 * row + 1));
      const size_t i = size_t(row) * size_t(n) + size_t(col);
      points[i] = p;
      modules[i] = image.Inside(p) &&
                           pixels[size_t(p.y) * size_t(image.stride) + size_t(p.x)] != kHxLight
                       ? 1
                       : 0;
    }
  }
  return true;
}

}  // namespace pyxora
