// DataMatrix module on 640x480 frames: blank, noise and one symbol. Each run reports the median
// over repetitions and the slowest single decode ("max_ms"); a decode slower than the module's time
// limit plus 10 ms marks the run as failed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "../../tests/reader/dm/dm_frames.h"
#include "dm/dm_module.h"

namespace {

using pyxora::DecoderSet;

// Each benchmark builds one frame and hands it to RunDecode, which times the decodes by hand,
// checks whether a text was expected, and keeps the slowest one.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8_t> BlankFrame()
{
    return std::vector<uint8_t>(kWidth * kHeight, 200);
}

std::vector<uint8_t> NoiseFrame()
{
    std::vector<uint8_t> frame(kWidth * kHeight);
    // A fixed seed, so each repetition decodes the same noise.
    std::mt19937 rng(12345);
    for (auto& p : frame) p = static_cast<uint8_t>(rng());
    return frame;
}

std::vector<uint8_t> SymbolFrame()
{
    const auto grid = pyxora::testing::ZintDataMatrix("Pyxora benchmark 0123456789", {"--square"});
    // An empty frame is the failure signal that RunDecode turns into a skipped benchmark.
    if (grid.empty()) return {};
    return pyxora::testing::RenderFrame(grid, kWidth, kHeight, 6);
}

void RunDecode(benchmark::State& state, std::vector<uint8_t> frame, bool expect_text)
{
    if (frame.empty()) {
        state.SkipWithError("could not make the frame (is zint installed?)");
        return;
    }
    DecoderSet set;
    set.datamatrix = pyxora::DataMatrix2D_Decoder();
    double max_ms = 0;
    const double limit_ms = static_cast<double>(pyxora::kDataMatrixTimeLimitMs) + 10.0;
    std::vector<uint8_t> work(frame.size());
    for (auto _ : state) {
        // The decoder gets a writable buffer, so each run starts from a new copy of the frame,
        // made before the clock starts.
        std::copy(frame.begin(), frame.end(), work.begin());
        char* text = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = pyxora::DecodeDM(set, work.data(), kWidth, kHeight, &text);
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        max_ms = std::max(max_ms, seconds * 1000.0);
        // Fails both ways: a symbol that is not read, and a text found in a blank or noisy frame.
        if ((ok == 1 && text != nullptr) != expect_text) state.SkipWithError("unexpected decode outcome");
        // The caller owns the text. It starts as null, so freeing it is also valid when the
        // decoder sets nothing.
        std::free(text);
    }
    state.counters["max_ms"] = benchmark::Counter(max_ms);
    // Checked against the slowest decode, since an average could hide a single overrun.
    if (max_ms > limit_ms) state.SkipWithError("a decode ran past the time limit + 10 ms");
}

void BM_DataMatrixBlank(benchmark::State& state)
{
    RunDecode(state, BlankFrame(), false);
}
void BM_DataMatrixNoise(benchmark::State& state)
{
    RunDecode(state, NoiseFrame(), false);
}
void BM_DataMatrixSymbol(benchmark::State& state)
{
    RunDecode(state, SymbolFrame(), true);
}

// Gets one value per repetition; the empty case is handled because max_element would then return
// end(), which must not be dereferenced.
double MaxOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// The "max" row takes the largest of the five repetitions, for the time and for the counter alike.
// Its time is thus the slowest repetition's average, while its max_ms is the slowest single decode
// of all five.
BENCHMARK(BM_DataMatrixBlank)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", MaxOf)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DataMatrixNoise)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", MaxOf)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DataMatrixSymbol)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", MaxOf)
    ->ReportAggregatesOnly(true);

}  // namespace
