// Linear decoder: edge extraction on one 640-pixel line, and whole 640 x 480 frames through the
// module's Decode (a symbol, a blank frame, a text page, and a striped texture that looks like bars
// everywhere, which the per-frame budget holds).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "../../tests/reader/synth/synth_image.h"
#include "linear/linear_module.h"
#include "linear/scan.h"

namespace {

using namespace pyxora;

// Measures the linear decoder at two depths: edge extraction on one row of pixels, and the
// module's Decode on whole frames. Each benchmark builds its frame once in a function-level
// static, so drawing, blur and noise stay outside the timed loop and repeated runs reuse the same
// pixels. The extraction benchmarks take a row of such a frame and pass it straight to the scan
// functions. The frame benchmarks hand theirs to DecodeLoop, which decodes it once per iteration
// and reports the share of successful calls.
synth::Gray SymbolFrame(const std::string& zint, double module)
{
    synth::Gray g(640, 480, 225);
    synth::Placement pl;
    pl.module = module;
    pl.angle_deg = 4;
    // The stretch count shrinks as the module grows, which keeps the bars about equally tall: 100
    // / 3 gives 33 modules, or 99 pixels, and 100 / 2.5 gives 40, or 100 pixels.
    synth::Draw(g, synth::Stretch(synth::ZintDump(zint), static_cast<int>(100 / module)), pl, 30, 225, 12);
    synth::Blur(g, 0.8);
    synth::Noise(g, 3);
    return g;
}

// Vertical stripes of random widths (2..9 pixels) and greys over the whole frame: cloth or a
// grille, edges on every row.
synth::Gray Texture()
{
    synth::Gray g(640, 480, 200);
    std::mt19937 rng(21);
    std::vector<uint8_t> row(640);
    // The inner loop advances x, so this loop has no step of its own. Its second bound cuts the
    // last stripe off at the right edge, where x + w could pass 640.
    for (int x = 0; x < 640;) {
        const int w = 2 + static_cast<int>(rng() % 8);
        // The start column picks the shade: x = 0 gives a dark grey of 30 to 69, x = 4 gives 4 / 3
        // = 1 and a light one of 180 to 239. Neighbours can share a shade: a stripe of 6 pixels
        // from 0 is followed by another dark one at x = 6.
        const uint8_t v = static_cast<uint8_t>((x / 3) % 2 == 0 ? 30 + rng() % 40 : 180 + rng() % 60);
        for (int k = 0; k < w && x < 640; ++k, ++x) row[static_cast<size_t>(x)] = v;
    }
    // The pattern shifts by one pixel every 40 rows, 11 pixels at the bottom, so the stripes lean
    // a little. The modulo wraps the shifted column back into the row.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) g.at(x, y) = row[static_cast<size_t>((x + y / 40) % 640)];
    synth::Blur(g, 0.6);
    synth::Noise(g, 4);
    return g;
}

void BM_ExtractRunWidths_640(benchmark::State& state)
{
    static const synth::Gray frame = SymbolFrame("-b EANX -d 400638133393", 3);
    const uint8_t* line = &frame.pixels[240 * 640];
    // 1300 is also the capacity passed to the extraction call below, so the two numbers have to
    // change together.
    std::vector<int32_t> runs(1300);
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(linear::ExtractRunWidths(line, 640, runs.data(), 1300, &count));
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ExtractRunWidths_640)->Unit(benchmark::kMicrosecond);

// The search's own form: the line bordered by light, and the shallow retry of a sampling line.
void BM_ExtractRunWidthsBordered_640(benchmark::State& state)
{
    static const synth::Gray frame = SymbolFrame("-b EANX -d 400638133393", 3);
    const uint8_t* line = &frame.pixels[240 * 640];
    std::vector<int32_t> runs(1300);
    // Argument 0 times the light-bordered form, any other value the shallow one.
    const bool shallow = state.range(0) != 0;
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(shallow ? linear::ExtractRunWidthsShallow(line, 640, runs.data(), 1300, &count)
                                         : linear::ExtractRunWidthsLightEnds(line, 640, runs.data(), 1300, &count));
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ExtractRunWidthsBordered_640)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void DecodeLoop(benchmark::State& state, const synth::Gray& frame)
{
    const DecoderModule* m = Linear1D_Decoder();
    LinearParams block = GlueLinearParams();
    // A private copy, because the frame is const and shared between runs. It is made once, so
    // copying is not part of the measured time.
    std::vector<uint8_t> pixels = frame.pixels;
    int decoded = 0;
    for (auto _ : state) {
        DecodeImage image;
        image.width = frame.width;
        image.height = frame.height;
        image.stride = frame.width;
        image.pixels = pixels.data();
        // Reset for each frame, so that FreeResults gets defined values even if Decode fails
        // without setting them.
        DecodeResult* results = nullptr;
        int32_t n = 0;
        // A return of 0 counts as one decoded frame. FreeResults then runs on either outcome,
        // inside the timed loop, so its cost is part of the figure.
        decoded += m->Decode(nullptr, block.data(), &image, &results, &n) == 0;
        m->FreeResults(results, n);
    }
    // Averaged over the iterations: 1 means that every frame was read, 0 that none was, and 50
    // reads in 200 iterations show as 0.25.
    state.counters["decoded"] = benchmark::Counter(decoded, benchmark::Counter::kAvgIterations);
}

void BM_LinearDecode_Ean13Frame(benchmark::State& state)
{
    static const synth::Gray f = SymbolFrame("-b EANX -d 400638133393", 3);
    DecodeLoop(state, f);
}
void BM_LinearDecode_Code128Frame(benchmark::State& state)
{
    // At 2.5 pixels per module the bar edges cannot all fall on whole pixels, unlike with the
    // 3-pixel EAN symbol.
    static const synth::Gray f = SymbolFrame("-b CODE128 -d 'Benchmark 128'", 2.5);
    DecodeLoop(state, f);
}
void BM_LinearDecode_BlankFrame(benchmark::State& state)
{
    static const synth::Gray f(640, 480, 128);
    DecodeLoop(state, f);
}
void BM_LinearDecode_TextPage(benchmark::State& state)
{
    static const synth::Gray f = synth::TextPage(640, 480);
    DecodeLoop(state, f);
}
void BM_LinearDecode_NoiseFrame(benchmark::State& state)
{
    static const synth::Gray f = synth::NoiseFrame(640, 480);
    DecodeLoop(state, f);
}
// The worst case: held by the per-frame budget.
void BM_LinearDecode_TextureWorstCase(benchmark::State& state)
{
    static const synth::Gray f = Texture();
    DecodeLoop(state, f);
}
BENCHMARK(BM_LinearDecode_Ean13Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode_NoiseFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode_Code128Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode_BlankFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode_TextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode_TextureWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
