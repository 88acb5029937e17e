// Camera frames of ITF, EAN-13, EAN-8, UPC-A and UPC-E symbols under the distortions that make a
// linear decoder read a text the symbol does not hold: blur, noise, any rotation (upside down
// among them), the symbol cut by the frame's border, a dark or light block over part of the bars,
// modules of 1 to 4 pixels, little quiet zone. Frame `index` of a profile is fully determined by
// the index, so a failing frame is drawn again from the numbers printed with it.
//
// The texts are what the linear module reports with the pipeline's switches: UPC-A as EAN-13 with
// a leading "0", UPC-E as eight digits (number system, six digits, check digit), ITF as its digits.
//
// Header only: the reader's tests and benchmarks both draw these frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "synth_image.h"

namespace synth {

enum class LinearSymbol { Itf, Ean13, Ean8, UpcA, UpcE };
inline constexpr int kLinearSymbolCount = 5;

inline const char *LinearSymbolName(LinearSymbol s)
{
    static const char *const kNames[] = {"ITF", "EAN-13", "EAN-8", "UPC-A", "UPC-E"};
    return kNames[static_cast<int>(s)];
}

// Ranges a profile draws its frames from. Every range is inclusive; a probability of 0 leaves the
// distortion out.
struct DistortionProfile {
    const char *name;
    double moduleMin, moduleMax;  // pixels per module
    double blurMax;               // Gaussian sigma, pixels
    double noiseMax;              // grey levels, standard deviation
    double tiltMax;               // degrees either way from the profile's base angle
    bool anyAngle;                // the base angle anywhere in the full turn
    bool upsideDown;              // the base angle 180 degrees
    double cropChance;            // part of the symbol beyond the frame's border
    double darkBlockChance;       // a bar-coloured block over part of the bars
    double lightBlockChance;      // a paper-coloured block over part of the bars
};

// The distortions one at a time, then together.
inline constexpr DistortionProfile kLinearProfiles[] = {
    {"plain", 1.0, 4.0, 0.6, 4, 8, false, false, 0, 0, 0},
    {"blurred", 1.0, 4.0, 2.5, 8, 8, false, false, 0, 0, 0},
    {"noisy", 1.0, 4.0, 0.8, 30, 8, false, false, 0, 0, 0},
    {"rotated", 1.2, 4.0, 1.0, 8, 180, true, false, 0, 0, 0},
    {"upside-down", 1.0, 4.0, 1.5, 12, 10, false, true, 0, 0, 0},
    {"cropped", 1.0, 4.0, 1.5, 12, 10, false, false, 1, 0, 0},
    {"dark-block", 1.0, 4.0, 1.5, 12, 10, false, false, 0, 1, 0},
    {"light-block", 1.0, 4.0, 1.5, 12, 10, false, false, 0, 0, 1},
    {"small-modules", 1.0, 1.6, 1.0, 10, 10, false, false, 0.2, 0, 0},
    {"everything", 1.0, 4.0, 1.5, 15, 180, true, false, 0.4, 0.3, 0.3},
};
inline constexpr int kLinearProfileCount = int(std::size(kLinearProfiles));

// One frame's choices, all drawn from its index.
struct LinearFrameParams {
    int index = 0;
    uint32_t seed = 0;
    int profile = 0;
    LinearSymbol symbol = LinearSymbol::Ean13;
    std::string data;      // digits given to zint
    std::string expected;  // the text the module reports for the symbol
    double module = 2;
    double angle = 0;
    double blur = 0;
    double noise = 0;
    int quiet = 10;      // modules of paper either side of the bars
    int barHeight = 60;  // pixels
    uint8_t ink = 20, paper = 235, background = 200;
    double shift = 0;        // symbol centre's offset from the frame centre along the bars' axis, pixels
    double blockAt = 0;      // block centre along the axis, in symbol widths from the symbol centre
    double blockWidth = 0;   // symbol widths; 0: no block
    double blockHeight = 0;  // bar heights
    uint8_t blockLevel = 0;

    // One line that names every choice (the index alone draws the frame again).
    std::string Describe() const
    {
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "frame %d (seed %u, profile %s) %s data %s: module %.2f angle %.1f blur %.2f noise %.1f "
                      "quiet %d height %d ink %d paper %d background %d shift %.2f block at %.2f width %.2f "
                      "height %.2f level %d",
                      index, seed, kLinearProfiles[profile].name, LinearSymbolName(symbol), data.c_str(), module, angle,
                      blur, noise, quiet, barHeight, ink, paper, background, shift, blockAt, blockWidth, blockHeight,
                      blockLevel);
        return buf;
    }
};

// Mod-10 check digit of `digits`, weight 3 on the last one.
inline char LinearMod10(const std::string &digits)
{
    int sum = 0;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) sum += (digits[i] - '0') * ((n - 1 - i) % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

// The UPC-A body (eleven digits, number system 0) a six-digit UPC-E body stands for; empty when
// the body has no expansion.
inline std::string UpcEExpansion(const std::string &b)
{
    const char last = b[5];
    if (last <= '2') return "0" + b.substr(0, 2) + last + "0000" + b.substr(2, 3);
    if (last == '3') return b[2] < '3' ? "" : "0" + b.substr(0, 3) + "00000" + b.substr(3, 2);
    if (last == '4') return b[3] == '0' ? "" : "0" + b.substr(0, 4) + "00000" + b.substr(4, 1);
    return b[4] == '0' ? "" : "0" + b.substr(0, 5) + "0000" + last;
}

namespace linear_frames_detail {

// A uniform draw from the generator's raw output, the same on every standard library.
inline double Uniform(std::mt19937 &rng, double lo, double hi)
{
    return lo + (hi - lo) * (double(rng()) / 4294967296.0);
}
inline bool Chance(std::mt19937 &rng, double p)
{
    return p > 0 && Uniform(rng, 0, 1) < p;
}

inline std::string Digits(std::mt19937 &rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char('0' + rng() % 10));
    return s;
}

// zint's arguments for a symbol of `data`.
inline std::string ZintArgs(LinearSymbol s, const std::string &data)
{
    static const char *const kBarcode[] = {"C25INTER", "EANX", "EANX", "UPCA", "UPCE"};
    return std::string("-b ") + kBarcode[static_cast<int>(s)] + " -d " + data;
}

}  // namespace linear_frames_detail

// The choices of frame `index`: profile and symbology cycle with the index, the rest comes from
// its seed. Data come from a pool of 16 per symbology so that zint runs a few dozen times only.
inline LinearFrameParams LinearFrame(int index)
{
    using namespace linear_frames_detail;
    LinearFrameParams p;
    p.index = index;
    p.profile = index % kLinearProfileCount;
    p.symbol = LinearSymbol((index / kLinearProfileCount) % kLinearSymbolCount);
    p.seed = uint32_t(index + 1) * 2654435761u ^ 0x5bd1e995u;
    std::mt19937 rng(p.seed);
    const DistortionProfile &d = kLinearProfiles[p.profile];

    std::mt19937 pool(uint32_t(static_cast<int>(p.symbol) * 100 + int(rng() % 16)));
    switch (p.symbol) {
    case LinearSymbol::Itf: {
        const int lengths[] = {6, 8, 10, 10, 12, 14};
        p.data = Digits(pool, lengths[pool() % 6]);
        p.expected = p.data;
        break;
    }
    case LinearSymbol::Ean13:
        p.data = Digits(pool, 12);
        p.expected = p.data + LinearMod10(p.data);
        break;
    case LinearSymbol::Ean8:
        p.data = Digits(pool, 7);
        p.expected = p.data + LinearMod10(p.data);
        break;
    case LinearSymbol::UpcA:
        p.data = Digits(pool, 11);
        p.expected = "0" + p.data + LinearMod10(p.data);
        break;
    case LinearSymbol::UpcE:
        do p.data = Digits(pool, 6);
        while (UpcEExpansion(p.data).empty());
        p.expected = "0" + p.data + LinearMod10(UpcEExpansion(p.data));
        break;
    }

    p.module = Uniform(rng, d.moduleMin, d.moduleMax);
    // Either way up, unless the profile says which.
    double base = d.upsideDown ? 180 : rng() % 2 == 1 ? 180 : 0;
    if (d.anyAngle) base = Uniform(rng, 0, 360);
    p.angle = std::fmod(base + Uniform(rng, -d.tiltMax, d.tiltMax) + 360, 360);
    p.blur = Uniform(rng, 0, d.blurMax);
    p.noise = Uniform(rng, 0, d.noiseMax);
    p.quiet = 1 + int(rng() % 12);
    p.barHeight = 30 + int(rng() % 100);
    p.ink = uint8_t(10 + rng() % 70);
    p.paper = uint8_t(180 + rng() % 70);
    p.background = uint8_t(100 + rng() % 150);
    // The cut: 5 to 60 % of the symbol beyond the border; which border follows the sign.
    if (Chance(rng, d.cropChance)) p.shift = (rng() % 2 == 0 ? 1 : -1) * Uniform(rng, 0.05, 0.6);
    const bool dark = Chance(rng, d.darkBlockChance);
    const bool light = !dark && Chance(rng, d.lightBlockChance);
    if (dark || light) {
        p.blockAt = Uniform(rng, -0.5, 0.5);
        p.blockWidth = Uniform(rng, 0.03, 0.4);
        p.blockHeight = rng() % 2 == 0 ? 2.0 : Uniform(rng, 0.3, 0.9);
        p.blockLevel = dark ? uint8_t(p.ink + rng() % 30) : uint8_t(std::min(255, p.paper + int(rng() % 20)));
    }
    return p;
}

// The bars of `p`'s symbol, from zint (cached: the pool is small).
inline Modules LinearFrameSymbol(const LinearFrameParams &p)
{
    static std::mutex mutex;
    static std::map<std::string, Modules> cache;
    const std::string args = linear_frames_detail::ZintArgs(p.symbol, p.data);
    std::lock_guard lock(mutex);
    auto it = cache.find(args);
    if (it == cache.end()) it = cache.emplace(args, ZintDump(args)).first;
    return it->second;
}

// Draws frame `p` (640 x 480) from the symbol's bars `row` (one row of modules).
inline Gray DrawLinearFrame(const LinearFrameParams &p, const Modules &row)
{
    constexpr int kW = 640, kH = 480;
    Gray g(kW, kH, p.background);
    const int times = std::max(1, int(std::lround(p.barHeight / p.module)));
    const Modules m = Stretch(row, times);
    const double th = p.angle * M_PI / 180.0, c = std::cos(th), s = std::sin(th);
    const double length = m.cols * p.module, height = m.rows * p.module;

    // A shift cuts the symbol: its far end lies the given fraction of its length beyond the
    // border that the axis meets from the frame's centre.
    double cx = kW / 2.0, cy = kH / 2.0;
    if (p.shift != 0) {
        const double dir = p.shift > 0 ? 1 : -1;
        const double ux = dir * c, uy = dir * s;
        const double tx = std::fabs(ux) > 1e-9 ? (kW / 2.0) / std::fabs(ux) : 1e18;
        const double ty = std::fabs(uy) > 1e-9 ? (kH / 2.0) / std::fabs(uy) : 1e18;
        const double along = std::min(tx, ty) + std::fabs(p.shift) * length - length / 2;
        cx += along * ux;
        cy += along * uy;
    }
    Placement pl;
    pl.module = p.module;
    pl.angle_deg = p.angle;
    pl.cx = cx;
    pl.cy = cy;
    Draw(g, m, pl, p.ink, p.paper, p.quiet);

    if (p.blockWidth > 0) {
        const double bu = p.blockAt * length, hw = p.blockWidth * length / 2, hh = p.blockHeight * height / 2;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                if (std::fabs(u - bu) <= hw && std::fabs(v) <= hh) g.at(x, y) = p.blockLevel;
            }
    }
    Blur(g, p.blur);
    Noise(g, p.noise, p.seed);
    return g;
}

inline Gray DrawLinearFrame(const LinearFrameParams &p)
{
    return DrawLinearFrame(p, LinearFrameSymbol(p));
}

}  // namespace synth
