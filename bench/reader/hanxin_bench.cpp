// Han Xin image decoder: decode rate per version group on rendered frames (zint symbols at the
// largest module size of 2-8 px that fits a 640 x 480 frame, upright, turned, tilted, blurred and
// noisy), and the time per 640 x 480 frame through HanXinDecode with one symbol, with none, and
// with a frame full of finder-like blobs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hanxin/hx_entry.h"
#include "hanxin/hx_module.h"
#include "../../tests/reader/synth/synth_image.h"

namespace {

using namespace pyxora;

constexpr int kWidth = 640, kHeight = 480;

// Decodes a copy of the frame (the decoder binarises its image); the text or "" with the code.
std::string DecodeFrame(const synth::Gray& frame, std::vector<uint8_t>& work, int32_t* code)
{
    work.assign(frame.pixels.begin(), frame.pixels.end());
    DecodeImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.stride = frame.width;
    image.pixels = work.data();
    DecodeResult* results = nullptr;
    *code = HanXinDecode(nullptr, nullptr, &image, &results, nullptr);
    std::string text;
    if (*code == 0 && results != nullptr) text.assign(results->text, size_t(results->length));
    HanXinFreeResults(results, 1);
    return text;
}

std::string TextFor(int version)
{
    std::string s = "HX" + std::to_string(version) + " ";
    const int length = 10 + version;  // fits every level of every version
    for (int i = 0; int(s.size()) < length; ++i) s.push_back(char('a' + (i * 7 + version) % 26));
    return s;
}

struct Variant {
    const char* name;
    double angle, tilt, blur, noise;
};
constexpr Variant kVariants[] = {
    {"upright", 0, 0, 0, 0},   {"90", 90, 0, 0, 0},       {"180", 180, 0, 0, 0}, {"turned", 7, 0, 0, 0},
    {"tilted", 0, 0.15, 0, 0}, {"blurred", 0, 0, 0.6, 0}, {"noisy", 0, 0, 0, 6},
};

// Frames tried, read with the right text, read with another text; reported as counters.
struct Tally {
    int frames = 0, decoded = 0, wrong = 0;

    void Count(const synth::Gray& g, const std::string& text, std::vector<uint8_t>& work)
    {
        int32_t code = 0;
        const std::string got = DecodeFrame(g, work, &code);
        ++frames;
        if (code == 0) (got == text ? decoded : wrong) += 1;
    }

    void Report(benchmark::State& state) const
    {
        state.counters["frames"] = frames;
        state.counters["decoded"] = decoded;
        state.counters["rate_pct"] = frames == 0 ? 0 : 100.0 * decoded / frames;
        state.counters["wrong"] = wrong;
    }
};

// The zint symbol of `version` holding `text`; empty (no columns) when zint gave none.
synth::Modules HanXinSymbol(int version, const std::string& text)
{
    return synth::ZintDump("-b HANXIN --vers=" + std::to_string(version) + " -d '" + text + "'");
}

// The rate over the versions from the benchmark's first to its last argument: `drawFrames(version,
// symbol, count)` draws that version's frames and hands each to `count`, which decodes and tallies
// it; the counters once done.
template<class DrawFrames>
void RunRate(benchmark::State& state, DrawFrames drawFrames)
{
    const int first = int(state.range(0)), last = int(state.range(1));
    Tally tally;
    std::vector<uint8_t> work;
    for (auto _ : state) {
        tally = Tally{};
        for (int version = first; version <= last; ++version) {
            const std::string text = TextFor(version);
            const synth::Modules m = HanXinSymbol(version, text);
            if (m.cols == 0) {
                state.SkipWithError("zint gave no symbol");
                return;
            }
            drawFrames(version, m, [&](const synth::Gray& g) { tally.Count(g, text, work); });
        }
    }
    tally.Report(state);
}

void BM_HanXinGroupRate(benchmark::State& state)
{
    RunRate(state, [](int version, const synth::Modules& m, auto count) {
        for (const Variant& v : kVariants) {
            // The largest module size whose symbol and quiet zone fit the frame in this pose.
            const double reach = std::fabs(std::cos(v.angle * M_PI / 180)) + std::fabs(std::sin(v.angle * M_PI / 180));
            double module = 8;
            while (module > 2 && (m.cols + 8) * module * reach > kHeight - 4) module -= 1;
            if ((m.cols + 8) * module * reach > kHeight - 4) continue;
            synth::Gray g(kWidth, kHeight, 235);
            synth::Placement pl;
            pl.module = module;
            pl.angle_deg = v.angle;
            pl.tilt = v.tilt;
            synth::Draw(g, m, pl);
            synth::Blur(g, v.blur);
            synth::Noise(g, v.noise, uint32_t(version));
            count(g);
        }
    });
}
// Version groups by the number of alignment blocks.
BENCHMARK(BM_HanXinGroupRate)
    ->ArgNames({"from", "to"})
    ->Args({1, 3})
    ->Args({4, 10})
    ->Args({11, 21})
    ->Args({22, 31})
    ->Args({32, 40})
    ->Args({41, 48})
    ->Args({49, 57})
    ->Args({58, 65})
    ->Args({66, 74})
    ->Args({75, 82})
    ->Args({83, 84})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Small modules under any turn and a tilt: 2 px modules, a turn in 15 degree steps (shifted per
// version so that the band covers angles between the steps), tilted by 0.15 about one axis or the
// other in turn.
void BM_HanXinSmallTurnedRate(benchmark::State& state)
{
    RunRate(state, [](int version, const synth::Modules& m, auto count) {
        for (int step = 0; step < 24; ++step) {
            synth::Gray g(kWidth, kHeight, 235);
            synth::Placement pl;
            pl.module = 2;
            pl.angle_deg = 15.0 * step + (version * 4) % 15;
            pl.tilt = 0.15;
            pl.tilt_vertical = step % 2 == 1;
            synth::Draw(g, m, pl);
            count(g);
        }
    });
}
BENCHMARK(BM_HanXinSmallTurnedRate)
    ->ArgNames({"from", "to"})
    ->Args({1, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void RunFrame(benchmark::State& state, const synth::Gray& frame, bool expectText)
{
    std::vector<uint8_t> work;
    for (auto _ : state) {
        int32_t code = 0;
        const std::string text = DecodeFrame(frame, work, &code);
        if ((code == 0) != expectText) {
            state.SkipWithError(expectText ? "the symbol did not decode" : "a text from a frame without a symbol");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}

void BM_HanXinFrame_OneSymbol(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        synth::Gray g(kWidth, kHeight, 235);
        synth::Placement pl;
        pl.module = 4;
        pl.angle_deg = 12;
        synth::Draw(g, synth::ZintDump("-b HANXIN --vers=12 -d 'One symbol in a camera frame'"), pl);
        synth::Noise(g, 4);
        return g;
    }();
    RunFrame(state, frame, true);
}
BENCHMARK(BM_HanXinFrame_OneSymbol)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HanXinFrame_Blank(benchmark::State& state)
{
    static const synth::Gray frame(kWidth, kHeight, 200);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_HanXinFrame_Blank)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HanXinFrame_TextPage(benchmark::State& state)
{
    static const synth::Gray frame = synth::TextPage(kWidth, kHeight);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_HanXinFrame_TextPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HanXinFrame_QrOnly(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        synth::Gray g(kWidth, kHeight, 235);
        synth::Placement pl;
        pl.module = 5;
        synth::Draw(g, synth::ZintDump("-b QRCODE --vers=5 -d 'Only a QR symbol here'"), pl);
        return g;
    }();
    RunFrame(state, frame, false);
}
BENCHMARK(BM_HanXinFrame_QrOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Forty corner patterns scattered over the frame: the centre cap and the budget bound the work.
void BM_HanXinFrame_ManyBlobs(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        synth::Gray g(kWidth, kHeight, 235);
        const char* corner[7] = {"#######", "#......", "#.#####", "#.#....", "#.#.###", "#.#.###", "#.#.###"};
        synth::Modules m;
        m.cols = m.rows = 7;
        for (const char* row : corner)
            for (int c = 0; c < 7; ++c) m.dark.push_back(row[c] == '#');
        for (int i = 0; i < 40; ++i) {
            synth::Placement pl;
            pl.module = 4;
            pl.cx = 40 + (i % 8) * 75;
            pl.cy = 45 + (i / 8) * 95;
            pl.angle_deg = (i * 90) % 360;
            synth::Draw(g, m, pl, 20, 235, 1);
        }
        return g;
    }();
    RunFrame(state, frame, false);
}
BENCHMARK(BM_HanXinFrame_ManyBlobs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
