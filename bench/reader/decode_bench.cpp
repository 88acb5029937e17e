// Block binarisation of a 640 x 480 camera frame as the QR detector runs it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decode/binarize.h"

namespace {

// Times three ways to binarise the same synthetic frame: a threshold map followed by a separate
// pass, block thresholds written straight to an output buffer, and a version that overwrites its
// input. Buffers are allocated before the loops, so only the pixel work is measured.
constexpr int32_t kWidth = 640, kHeight = 480;

// A light frame with a lighting gradient, noise and a dark module pattern in the middle.
std::vector<uint8_t> MakeFrame()
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
    // The fixed seed gives each benchmark the same noise, which keeps their times comparable.
    std::mt19937 rng(3);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            int v = 120 + x / 8 - y / 10 + static_cast<int>(rng() % 17);
            const bool symbol = x > 200 && x < 440 && y > 120 && y < 360;
            // Cells of 8 pixels, dark for two of the five remainders: cell (0, 0) gives 0 and is
            // dark, cell (1, 0) gives 7 % 5 = 2 and stays light.
            if (symbol && (((x - 200) / 8 * 7 + (y - 120) / 8 * 13) % 5 < 2)) v -= 90;
            frame[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return frame;
}

void BM_ThresholdMapThenBinarize(benchmark::State& state)
{
    const std::vector<uint8_t> frame = MakeFrame();
    std::vector<uint8_t> map(frame.size()), out(frame.size());
    for (auto _ : state) {
        // The map must be complete before the second call reads it. The stride equals the width,
        // so rows have no padding and frame.size() bytes are enough for map and output.
        pyxora::BuildThresholdMap(frame.data(), kWidth, kHeight, kWidth, kWidth / 16, kHeight / 16, 0, map.data());
        pyxora::BinarizeWithMap(frame.data(), map.data(), out.data(), kWidth, kHeight, kWidth, 0, 255);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThresholdMapThenBinarize)->Unit(benchmark::kMicrosecond);

void BM_BlockThresholds(benchmark::State& state)
{
    const std::vector<uint8_t> frame = MakeFrame();
    std::vector<uint8_t> out(frame.size());
    for (auto _ : state) {
        pyxora::BinarizeWithBlockThresholds(frame.data(), kWidth, kHeight, kWidth, kWidth / 16, kHeight / 16,
                                            out.data(), 0, 255);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockThresholds)->Unit(benchmark::kMicrosecond);

void BM_BinarizeByBlocksInPlace(benchmark::State& state)
{
    const std::vector<uint8_t> frame = MakeFrame();
    std::vector<uint8_t> work(frame.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The call overwrites its input, so without this copy later runs would binarise an already
        // binarised image.
        work = frame;
        state.ResumeTiming();
        pyxora::BinarizeByBlocks(work.data(), kWidth, kHeight, kWidth, kWidth / 16, kHeight / 16, 0, 255);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BinarizeByBlocksInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
