// Synthetic camera frames of Han Xin symbols for the finder, sampler and entry tests: a zint symbol
// drawn at a module size, rotation and tilt, with blur and noise, and where each module lands.
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "decode/binarize.h"
#include "decode/geometry.h"
#include "reader/synth/synth_image.h"

namespace hxframes {

struct Shot {
    double module = 4;
    double angle = 0;
    double tilt = 0;
    double blur = 0;
    double noise = 0;
};

inline synth::Modules Symbol(int version, const std::string& text = "Han Xin 12345", int level = 1)
{
    return synth::ZintDump("-b HANXIN --vers=" + std::to_string(version) + " --secure=" + std::to_string(level) +
                           " -d '" + text + "'");
}

inline synth::Placement PlacementOf(const Shot& s)
{
    synth::Placement pl;
    pl.module = s.module;
    pl.angle_deg = s.angle;
    pl.tilt = s.tilt;
    return pl;
}

inline synth::Gray Render(const synth::Modules& m, const Shot& s, int width = 640, int height = 480)
{
    synth::Gray g(width, height, 235);
    synth::Draw(g, m, PlacementOf(s));
    synth::Blur(g, s.blur);
    synth::Noise(g, s.noise);
    return g;
}

// The frame binarised as the decoder does it.
inline synth::Gray Binarised(synth::Gray g)
{
    pyxora::BinarizeByBlocks(g.pixels.data(), g.width, g.height, g.width, g.width / 16, g.height / 16, 0, 255);
    return g;
}

// The image position of a point of the symbol given in modules (x = column, y = row, from the
// symbol's top-left corner), for the placement Draw uses (quiet zone 4).
inline std::array<double, 2> ImageOf(const synth::Modules& m, const Shot& s, const synth::Gray& img, double mx,
                                     double my)
{
    const synth::Placement pl = PlacementOf(s);
    const int quiet = 4;
    const double W = (m.cols + 2 * quiet) * pl.module, H = (m.rows + 2 * quiet) * pl.module;
    const double cx = img.width / 2.0, cy = img.height / 2.0;
    const double th = pl.angle_deg * M_PI / 180.0, c = std::cos(th), sn = std::sin(th);
    std::array<double, 8> sym = {0, 0, W, 0, W, H, 0, H};
    std::array<double, 8> pre = {-W / 2, -H / 2, W / 2, -H / 2, W / 2, H / 2, -W / 2, H / 2};
    if (pl.tilt != 0) {
        pre[3] *= 1.0 - pl.tilt;
        pre[5] *= 1.0 - pl.tilt;
    }
    std::array<double, 8> dst{};
    for (int i = 0; i < 4; ++i) {
        dst[2 * i] = cx + pre[2 * i] * c - pre[2 * i + 1] * sn;
        dst[2 * i + 1] = cy + pre[2 * i] * sn + pre[2 * i + 1] * c;
    }
    const synth::Homography h = synth::SolveHomography(sym, dst);  // symbol pixels -> image
    const double u = (mx + quiet) * pl.module, v = (my + quiet) * pl.module;
    const double w = h[6] * u + h[7] * v + h[8];
    return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
}

// The four corner-pattern centres (R0 upper left, R1 upper right, R2 lower right, R3 lower left).
inline std::array<pyxora::ImagePoint, 4> CornerCentres(const synth::Modules& m, const Shot& s, const synth::Gray& img)
{
    const int n = m.cols;
    const double at[4][2] = {{5.5, 5.5}, {n - 5.5, 5.5}, {n - 5.5, n - 5.5}, {1.5, n - 1.5}};
    std::array<pyxora::ImagePoint, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const auto p = ImageOf(m, s, img, at[k][0], at[k][1]);
        out[size_t(k)] = pyxora::ImagePoint{int32_t(std::floor(p[0])), int32_t(std::floor(p[1]))};
    }
    return out;
}

// Paints the 8 x 8 modules around one corner pattern light (the function band stays).
inline synth::Modules Covered(synth::Modules m, std::initializer_list<int> corners)
{
    const int n = m.cols;
    for (int k : corners) {
        const int r0 = (k == 2 || k == 3) ? n - 8 : 0, c0 = (k == 1 || k == 2) ? n - 8 : 0;
        for (int r = r0; r < r0 + 8; ++r)
            for (int c = c0; c < c0 + 8; ++c) {
                if (r == 8 || c == 8 || r == n - 9 || c == n - 9) continue;
                m.dark[size_t(r) * size_t(n) + size_t(c)] = 0;
            }
    }
    return m;
}

// Modules of `got` (size x size, row after row) that differ from the zint symbol.
inline int ModuleErrors(const synth::Modules& m, const uint8_t* got)
{
    int errors = 0;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) errors += (got[size_t(y) * size_t(m.cols) + size_t(x)] != 0) != m.at(x, y);
    return errors;
}

}  // namespace hxframes
