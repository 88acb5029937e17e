// Synthetic camera frames for the reader's tests and benchmarks: a module grid (from zint
// --dump or built by hand) drawn into an 8-bit grey image at a fractional module size, under a
// rotation or a perspective warp, then blurred and noised with a fixed seed.
//
// Header only, so tests and benchmarks include it without another library.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace synth {

struct Gray {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major, stride == width

    Gray() = default;
    Gray(int w, int h, uint8_t fill = 255) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A grid of modules: rows × cols, 1 = dark.
struct Modules {
    int cols = 0;
    int rows = 0;
    std::vector<uint8_t> dark;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(cols) + size_t(x)] != 0; }
};

// Reads zint's --dump output: one line per row, each row hexadecimal digits (four modules per
// digit, most significant first; blanks between byte pairs), padded with zeros at the end.
// `cols` gives the symbol's width; 0 means square for several rows (QR, Han Xin) and, for a
// single row (a linear symbol), the row up to its last bar. Call Stretch to give bars height.
inline Modules ParseDump(const std::string& dump, int cols = 0)
{
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> row;
    auto flush = [&] {
        if (!row.empty()) rows.push_back(row);
        row.clear();
    };
    for (char c : dump) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        if (v >= 0) {
            for (int b = 3; b >= 0; --b) row.push_back(uint8_t((v >> b) & 1));
        } else if (c == '\n') {
            flush();
        }
    }
    flush();
    Modules m;
    if (rows.empty()) return m;
    if (cols <= 0) {
        if (rows.size() > 1) {
            cols = int(rows.size());
        } else {
            cols = int(rows[0].size());
            while (cols > 0 && rows[0][size_t(cols - 1)] == 0) --cols;
        }
    }
    m.cols = cols;
    for (const auto& r : rows) {
        if (int(r.size()) < cols) return Modules{};
        m.dark.insert(m.dark.end(), r.begin(), r.begin() + cols);
        ++m.rows;
    }
    return m;
}

// Runs zint with the given arguments (already shell-quoted by the caller) and parses --dump.
inline Modules ZintDump(const std::string& args, int cols = 0)
{
    std::string cmd = "zint --dump " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return ParseDump(out, cols);
}

// Repeats each row `times` times (a linear symbol's bars get height).
inline Modules Stretch(const Modules& m, int times)
{
    Modules r;
    r.cols = m.cols;
    for (int y = 0; y < m.rows; ++y)
        for (int t = 0; t < times; ++t) {
            r.dark.insert(r.dark.end(), m.dark.begin() + std::ptrdiff_t(y) * m.cols,
                          m.dark.begin() + std::ptrdiff_t(y + 1) * m.cols);
            ++r.rows;
        }
    return r;
}

// Maps an image point to symbol coordinates (in modules, origin at the symbol's top-left corner).
// Row-major 3x3 homography, image → symbol.
using Homography = std::array<double, 9>;

// Solves the homography taking the four source points to the four destination points.
inline Homography SolveHomography(const std::array<double, 8>& src, const std::array<double, 8>& dst)
{
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        double x = src[2 * i], y = src[2 * i + 1], u = dst[2 * i], v = dst[2 * i + 1];
        double r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        double r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(r1, r1 + 9, a[2 * i]);
        std::copy(r2, r2 + 9, a[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[p][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c || a[c][c] == 0) continue;
            double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Homography h{};
    for (int i = 0; i < 8; ++i) h[size_t(i)] = a[i][8] / a[i][i];
    h[8] = 1;
    return h;
}

struct Placement {
    double module = 3.0;      // pixels per module
    double angle_deg = 0.0;   // clockwise rotation about the symbol's centre
    double cx = -1, cy = -1;  // centre of the symbol in the image; < 0 means the image centre
    // Perspective: the symbol's corners pulled toward a vanishing side; 0 = none. The far edge
    // shrinks by this fraction (0.3 ≈ a 30° tilt).
    double tilt = 0.0;
    bool tilt_vertical = false;  // tilt about the horizontal axis instead of the vertical one
};

// Draws `m` into `img` (which keeps its background elsewhere) with the given placement, using
// 4×4 supersampling per pixel. Dark = `ink`, light = `paper`; the quiet zone is paper.
inline void Draw(Gray& img, const Modules& m, const Placement& pl, uint8_t ink = 20, uint8_t paper = 235, int quiet = 4)
{
    const double W = (m.cols + 2 * quiet) * pl.module;
    const double H = (m.rows + 2 * quiet) * pl.module;
    const double cx = pl.cx < 0 ? img.width / 2.0 : pl.cx;
    const double cy = pl.cy < 0 ? img.height / 2.0 : pl.cy;
    const double th = pl.angle_deg * M_PI / 180.0;
    const double c = std::cos(th), s = std::sin(th);
    // Corners of the (quiet-zone included) symbol in the image, before rotation, around (0,0).
    std::array<double, 8> sym = {0, 0, W, 0, W, H, 0, H};
    std::array<double, 8> pre = {-W / 2, -H / 2, W / 2, -H / 2, W / 2, H / 2, -W / 2, H / 2};
    if (pl.tilt != 0) {
        const double k = 1.0 - pl.tilt;
        if (!pl.tilt_vertical) {  // right edge shorter
            pre[3] *= k;
            pre[5] *= k;
        } else {  // bottom edge shorter
            pre[4] *= k;
            pre[6] *= k;
        }
    }
    std::array<double, 8> dst{};
    for (int i = 0; i < 4; ++i) {
        const double x = pre[2 * i], y = pre[2 * i + 1];
        dst[2 * i] = cx + x * c - y * s;
        dst[2 * i + 1] = cy + x * s + y * c;
    }
    const Homography h = SolveHomography(dst, sym);  // image → symbol pixels
    double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
    for (int i = 0; i < 4; ++i) {
        minx = std::min(minx, dst[2 * i]);
        maxx = std::max(maxx, dst[2 * i]);
        miny = std::min(miny, dst[2 * i + 1]);
        maxy = std::max(maxy, dst[2 * i + 1]);
    }
    const int x0 = std::max(0, int(std::floor(minx))), x1 = std::min(img.width - 1, int(std::ceil(maxx)));
    const int y0 = std::max(0, int(std::floor(miny))), y1 = std::min(img.height - 1, int(std::ceil(maxy)));
    constexpr int kSub = 4;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            int inside = 0, darkN = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const double w = h[6] * px + h[7] * py + h[8];
                    const double u = (h[0] * px + h[1] * py + h[2]) / w;
                    const double v = (h[3] * px + h[4] * py + h[5]) / w;
                    if (u < 0 || v < 0 || u >= W || v >= H) continue;
                    ++inside;
                    const int mx = int(std::floor(u / pl.module)) - quiet;
                    const int my = int(std::floor(v / pl.module)) - quiet;
                    if (mx >= 0 && my >= 0 && mx < m.cols && my < m.rows && m.at(mx, my)) ++darkN;
                }
            if (inside == 0) continue;
            const double bg = img.at(x, y);
            const double fg = (darkN * double(ink) + (inside - darkN) * double(paper)) / inside;
            const double cover = double(inside) / (kSub * kSub);
            img.at(x, y) = uint8_t(std::lround(fg * cover + bg * (1 - cover)));
        }
    }
}

// The symbol with a quiet zone of `quiet` modules drawn with its four corners at the image points
// `quad` (upper left, upper right, lower right, lower left; x then y each), 4 x 4 samples a pixel,
// over what the image holds.
inline void DrawIntoQuad(Gray& img, const Modules& m, const std::array<double, 8>& quad, int quiet, uint8_t ink = 20,
                         uint8_t paper = 235)
{
    const double side = m.cols + 2 * quiet;
    const Homography h = SolveHomography(quad, {0, 0, side, 0, side, side, 0, side});
    constexpr int kSub = 4;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int inside = 0, dark = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const double w = h[6] * px + h[7] * py + h[8];
                    const double u = (h[0] * px + h[1] * py + h[2]) / w, v = (h[3] * px + h[4] * py + h[5]) / w;
                    if (u < 0 || v < 0 || u >= side || v >= side) continue;
                    ++inside;
                    const int mx = int(std::floor(u)) - quiet, my = int(std::floor(v)) - quiet;
                    if (mx >= 0 && my >= 0 && mx < m.cols && my < m.rows && m.at(mx, my)) ++dark;
                }
            if (inside == 0) continue;
            const double fg = (dark * double(ink) + (inside - dark) * double(paper)) / inside;
            const double cover = double(inside) / (kSub * kSub);
            img.at(x, y) = uint8_t(std::lround(fg * cover + img.at(x, y) * (1 - cover)));
        }
}

// Draws `m` upright, centred, bent: a point of the symbol moves down by `bulge` modules times
// (1 - t^2), where t runs from -1 at the left edge of the symbol to 1 at its right edge (paper
// curling over a cylinder, seen from the front). 4x4 supersampling as in Draw.
inline void DrawBent(Gray& img, const Modules& m, double module, double bulge, uint8_t ink = 20, uint8_t paper = 235,
                     int quiet = 4)
{
    const double W = (m.cols + 2 * quiet) * module, H = (m.rows + 2 * quiet) * module;
    const double x0 = (img.width - W) / 2.0, y0 = (img.height - H) / 2.0;
    const double symLeft = x0 + quiet * module, symWidth = m.cols * module;
    constexpr int kSub = 4;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            int inside = 0, darkN = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const double t = std::clamp((px - symLeft) / symWidth * 2.0 - 1.0, -1.0, 1.0);
                    const double u = px - x0, v = py - y0 - bulge * module * (1.0 - t * t);
                    if (u < 0 || v < 0 || u >= W || v >= H) continue;
                    ++inside;
                    const int mx = int(std::floor(u / module)) - quiet, my = int(std::floor(v / module)) - quiet;
                    if (mx >= 0 && my >= 0 && mx < m.cols && my < m.rows && m.at(mx, my)) ++darkN;
                }
            if (inside == 0) continue;
            const double bg = img.at(x, y);
            const double fg = (darkN * double(ink) + (inside - darkN) * double(paper)) / inside;
            const double cover = double(inside) / (kSub * kSub);
            img.at(x, y) = uint8_t(std::lround(fg * cover + bg * (1 - cover)));
        }
    }
}

// Gaussian blur with standard deviation sigma (pixels), separable, edges clamped.
inline void Blur(Gray& img, double sigma)
{
    if (sigma <= 0) return;
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (auto& v : k) v /= sum;
    std::vector<double> tmp(img.pixels.size());
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i) a += k[size_t(i + r)] * img.at(std::clamp(x + i, 0, img.width - 1), y);
            tmp[size_t(y) * size_t(img.width) + size_t(x)] = a;
        }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] *
                     tmp[size_t(std::clamp(y + i, 0, img.height - 1)) * size_t(img.width) + size_t(x)];
            img.at(x, y) = uint8_t(std::clamp(std::lround(a), 0L, 255L));
        }
}

// Adds Gaussian noise of standard deviation `sd` grey levels, from a fixed seed.
inline void Noise(Gray& img, double sd, uint32_t seed = 1)
{
    if (sd <= 0) return;
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, sd);
    for (auto& p : img.pixels) p = uint8_t(std::clamp(std::lround(p + n(rng)), 0L, 255L));
}

// Uniform random grey frame (a "noise" frame with no symbol).
inline Gray NoiseFrame(int w, int h, uint32_t seed = 7)
{
    Gray g(w, h);
    std::mt19937 rng(seed);
    for (auto& p : g.pixels) p = uint8_t(rng() & 0xFF);
    return g;
}

// A frame of dark "text" strokes on paper: short random bars in lines, like a printed page.
inline Gray TextPage(int w, int h, uint32_t seed = 11)
{
    Gray g(w, h, 230);
    std::mt19937 rng(seed);
    for (int line = 12; line + 10 < h; line += 18) {
        int x = 10;
        while (x + 12 < w) {
            const int word = 3 + int(rng() % 7);
            for (int ch = 0; ch < word && x + 8 < w; ++ch) {
                const int cw = 4 + int(rng() % 4), chh = 6 + int(rng() % 5);
                for (int yy = line + (10 - chh); yy < line + 10; ++yy)
                    for (int xx = x; xx < x + cw; ++xx)
                        if ((rng() % 3) != 0) g.at(xx, yy) = 30;
                x += cw + 2;
            }
            x += 8;
        }
    }
    return g;
}

// Writes a binary PGM (P5); returns false when the file cannot be written.
inline bool WritePgm(const std::string& path, const Gray& g)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", g.width, g.height);
    const bool ok = std::fwrite(g.pixels.data(), 1, g.pixels.size(), f) == g.pixels.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace synth
