/*
 * Builds reproducible close-up frames of four retail symbologies and hands them to a runner as
 * cases. For each case a generator seeded from the case number supplies first the digits and then
 * the look, zint turns the digits into a row of modules, and the drawing step rasterises that row
 * with bend, glare, blur and noise. The order of the random draws is part of the result: adding,
 * removing or moving one changes the values drawn after it, and with them the frame and its label.
 */
#include "closeups.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "reader/synth/linear_frames.h"

namespace corpus {

namespace {

constexpr int kHeight = 240;

// The generator yields 32-bit values, so dividing by 2^32 gives a fraction from 0 up to but not
// including 1. The arithmetic is spelled out because std::uniform_real_distribution may give other
// values with another standard library.
double Uniform(std::mt19937 &rng, double lo, double hi)
{
    return lo + (hi - lo) * (double(rng()) / 4294967296.0);
}

std::string Digits(std::mt19937 &rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char('0' + rng() % 10));
    return s;
}

struct Symbol {
    LinearKind kind;
    const char *label;
    std::string zint;
    std::string text;  // as the symbology writes it (UPC-A 12 digits, UPC-E 8)
};

// zint gets the digits without the check digit and adds it itself, while `text` carries it, so
// both must come from the same digits. EANX serves two cases: 12 digits make an EAN-13, 7 an
// EAN-8.
Symbol MakeSymbol(int which, std::mt19937 &rng)
{
    switch (which) {
    case 0: {
        const std::string d = Digits(rng, 12);
        return {LinearKind::Ean13, "ean13", "-b EANX -d " + d, d + synth::LinearMod10(d)};
    }
    case 1: {
        const std::string d = Digits(rng, 11);
        return {LinearKind::UpcA, "upca", "-b UPCA -d " + d, d + synth::LinearMod10(d)};
    }
    case 2: {
        std::string d;
        // Six digits without an expansion are drawn again. The check digit is computed over the
        // expanded number, not over the six digits.
        do d = Digits(rng, 6);
        while (synth::UpcEExpansion(d).empty());
        return {LinearKind::UpcE, "upce", "-b UPCE -d " + d, "0" + d + synth::LinearMod10(synth::UpcEExpansion(d))};
    }
    default: {
        const std::string d = Digits(rng, 7);
        return {LinearKind::Ean8, "ean8", "-b EANX -d " + d, d + synth::LinearMod10(d)};
    }
    }
}

struct Look {
    double module;
    int quiet;                                  // modules either side; 0: the outer bars touch the frame's sides
    double bend, bendWaves, bendPhase;          // pixels, sine periods down the height, radians
    double glare, glareX, glareY, glareRadius;  // grey levels added at the centre; 0: none
    double blur, noise;
    uint8_t ink, paper;
};

// One look in three has no quiet zone, the others 2 to 5 modules. A bend or glare of 0 switches
// that effect off, though its other parameters are still drawn.
Look MakeLook(std::mt19937 &rng)
{
    Look l;
    l.module = Uniform(rng, 1.0, 1.8);
    l.quiet = rng() % 3 == 0 ? 0 : 2 + int(rng() % 4);
    const bool bent = rng() % 2 == 0;
    l.bend = bent ? Uniform(rng, 1, 4) : 0;
    l.bendWaves = Uniform(rng, 0.3, 1.0);
    l.bendPhase = Uniform(rng, 0, 2 * M_PI);
    const bool glare = rng() % 2 == 0;
    l.glare = glare ? Uniform(rng, 60, 180) : 0;
    l.glareX = Uniform(rng, 0.15, 0.85);
    l.glareY = Uniform(rng, 0.1, 0.9);
    l.glareRadius = Uniform(rng, 8, 30);
    l.blur = Uniform(rng, 0.3, 0.8);
    l.noise = Uniform(rng, 1, 6);
    l.ink = uint8_t(15 + rng() % 50);
    l.paper = uint8_t(170 + rng() % 70);
    return l;
}

// The bars of `row` down the whole height, shifted sideways by the bend, supersampled 4 x 4; then
// glare, blur and noise.
Frame Draw(const synth::Modules &row, const Look &l, uint32_t seed)
{
    // With 95 columns, a quiet zone of 2 and modules of 1.5 pixels this is 99 * 1.5 = 148.5,
    // rounded to 149 pixels.
    const int width = int(std::lround((row.cols + 2 * l.quiet) * l.module));
    synth::Gray g(width, kHeight, l.paper);
    constexpr int kSub = 4;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) {
            int dark = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                const double py = y + (sy + 0.5) / kSub;
                const double shift = l.bend * std::sin(2 * M_PI * l.bendWaves * py / kHeight + l.bendPhase);
                for (int sx = 0; sx < kSub; ++sx) {
                    const double u = x + (sx + 0.5) / kSub - shift;
                    // floor, not a plain cast: a sample bent to u = -0.5 must land in module -1,
                    // outside the row, where truncation would give module 0.
                    const int m = int(std::floor(u / l.module)) - l.quiet;
                    dark += m >= 0 && m < row.cols && row.at(m, 0);
                }
            }
            // The mean of 16 samples: 4 dark ones with ink 20 and paper 200 give (80 + 2400) / 16
            // = 155.
            g.at(x, y) =
                uint8_t(std::lround((dark * double(l.ink) + (kSub * kSub - dark) * double(l.paper)) / (kSub * kSub)));
        }
    if (l.glare > 0) {
        const double gx = l.glareX * width, gy = l.glareY * kHeight, r2 = 2 * l.glareRadius * l.glareRadius;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x) {
                const double d2 = (x - gx) * (x - gx) + (y - gy) * (y - gy);
                // A Gaussian blob whose standard deviation is glareRadius. The sum is capped at
                // 255 before the cast, as a larger value would not fit the byte.
                g.at(x, y) = uint8_t(std::min(255.0, g.at(x, y) + l.glare * std::exp(-d2 / r2)));
            }
    }
    synth::Blur(g, l.blur);
    synth::Noise(g, l.noise, seed);
    Frame f;
    f.width = g.width;
    f.height = g.height;
    f.pixels = std::move(g.pixels);
    return f;
}

}  // namespace

void CloseupSet(Runner &runner, bool quick)
{
    runner.BeginSet("closeups");
    const int perSymbology = quick ? 15 : 60;
    for (int which = 0; which < 4; ++which)
        for (int i = 0; i < perSymbology; ++i) {
            // Seeds stay distinct while a symbology has at most 1000 cases. The quick run draws
            // the same frames as the first 15 of the full one.
            const uint32_t seed = uint32_t(which * 1000 + i + 1);
            std::mt19937 rng(seed);
            const Symbol s = MakeSymbol(which, rng);
            const Look l = MakeLook(rng);
            Case c;
            c.label = std::string(s.label) + "-" + std::to_string(i) + " (module " + Fixed(l.module, 2) + ", quiet " +
                      std::to_string(l.quiet) + (l.glare > 0 ? ", glare" : "") + (l.bend > 0 ? ", bent" : "") + ")";
            c.frame = Draw(synth::ZintDump(s.zint), l, seed);
            c.accepted.push_back(NormaliseLinearText(s.kind, s.text, Bytes::Utf8));
            runner.Add(c);
        }
}

}  // namespace corpus
