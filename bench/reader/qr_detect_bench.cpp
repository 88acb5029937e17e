// QR detection per 640 x 480 frame: one symbol, no symbol (blank, noise, text page) and a frame
// tiled with finder patterns. The per-call time budget stays on, as on the capture thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qr/qr_module.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

// Times the QR module on one prepared grey frame and checks the outcome as it goes. Each iteration
// goes through the module's whole cycle: create a decoder, decode, free the results, destroy the
// decoder, so all four steps are in the measured time. The benchmarks below differ in their frame,
// built once in a static before the loop, and in whether text is expected. A result that
// contradicts the expectation ends the run with an error, so a fast figure cannot come from a
// symbol that was missed.
void RunFrame(benchmark::State& state, const synth::Gray& frame, bool expectText)
{
    const DecoderModule* module = QRCode2D_Decoder();
    std::vector<uint8_t> pixels = frame.pixels;
    for (auto _ : state) {
        // A new decoder for each frame keeps state held in the handle from carrying over between
        // iterations.
        DecoderHandle handle = module->CreateDecoder(0);
        DecodeImage image;
        image.width = frame.width;
        image.height = frame.height;
        image.stride = frame.width;
        image.pixels = pixels.data();
        DecodeResult* results = nullptr;
        int32_t count = 0;
        const int32_t rc = module->Decode(handle, nullptr, &image, &results, &count);
        module->FreeResults(results, count);
        module->DestroyDecoder(handle);
        // A return of 0 means text was found, so a blank frame passes with a nonzero code and
        // expectText false. The check comes after the cleanup, so the break leaves no results or
        // handle behind. SkipWithError does not leave the loop by itself.
        if ((rc == 0) != expectText) {
            state.SkipWithError(expectText ? "symbol not read" : "text on a frame without a symbol");
            break;
        }
    }
}

void BM_QrFrame_OneSymbol_V5_3px(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        const auto m = qrtest::QrModules({"--vers=5", "-d", "https://example.com/sign-in?id=0123456789"});
        synth::Placement pl;
        // Version 5 has 37 modules a side, so the symbol is 111 pixels wide before the 12-degree
        // turn.
        pl.module = 3;
        pl.angle_deg = 12;
        auto g = qrtest::QrFrame(m, 640, 480, pl);
        synth::Blur(g, 0.7);
        synth::Noise(g, 4.0, 3);
        return g;
    }();
    RunFrame(state, frame, true);
}
BENCHMARK(BM_QrFrame_OneSymbol_V5_3px)->Unit(benchmark::kMillisecond);

void BM_QrFrame_OneSymbol_V20_2px(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        // Each pass adds 8 characters, so the text ends at exactly 400 after 50 passes.
        std::string text;
        while (text.size() < 400) text += "sign-in ";
        const auto m = qrtest::QrModules({"--vers=20", "-d", text});
        synth::Placement pl;
        // Version 20 has 97 modules a side, 194 pixels at this size. There is no blur, noise or
        // turn here.
        pl.module = 2;
        return qrtest::QrFrame(m, 640, 480, pl);
    }();
    RunFrame(state, frame, true);
}
BENCHMARK(BM_QrFrame_OneSymbol_V20_2px)->Unit(benchmark::kMillisecond);

void BM_QrFrame_None_Blank(benchmark::State& state)
{
    static const synth::Gray frame(640, 480, 200);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_QrFrame_None_Blank)->Unit(benchmark::kMillisecond);

void BM_QrFrame_None_Noise(benchmark::State& state)
{
    // Text read from noise is an error here, so this run also guards against false reads.
    static const synth::Gray frame = synth::NoiseFrame(640, 480);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_QrFrame_None_Noise)->Unit(benchmark::kMillisecond);

void BM_QrFrame_None_TextPage(benchmark::State& state)
{
    static const synth::Gray frame = synth::TextPage(640, 480);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_QrFrame_None_TextPage)->Unit(benchmark::kMillisecond);

// A sheet of 20 small symbols, 5 x 4 cells of the frame, as on a page of badges.
void BM_QrFrame_Sheet20_2px(benchmark::State& state)
{
    static const synth::Gray frame = [] {
        synth::Gray g(640, 480, 200);
        for (int i = 0; i < 20; ++i) {
            // The number makes each symbol's text different, from #1 to #20.
            const auto m = qrtest::QrModules({"-d", "SHEET 2px #" + std::to_string(i + 1)});
            synth::Placement pl;
            pl.module = 2.0;
            // Cells are 128 x 120 pixels, filled row by row. Symbol i = 7 is in column 2 of row 1,
            // so its centre is (320.3, 180.2). The fractions keep the centres off whole pixels.
            pl.cx = (i % 5) * 128 + 64 + 0.3;
            pl.cy = (i / 5) * 120 + 60 + 0.2;
            synth::Draw(g, m, pl);
        }
        synth::Blur(g, 0.5);
        return g;
    }();
    RunFrame(state, frame, true);
}
BENCHMARK(BM_QrFrame_Sheet20_2px)->Unit(benchmark::kMillisecond);

void BM_QrFrame_FinderTiling(benchmark::State& state)
{
    // Finder patterns without a symbol around them give the detector many candidates and nothing
    // to read, so text counts as an error.
    static const synth::Gray frame = qrtest::FinderTiling(640, 480, 3.0);
    RunFrame(state, frame, false);
}
BENCHMARK(BM_QrFrame_FinderTiling)->Unit(benchmark::kMillisecond);

}  // namespace
