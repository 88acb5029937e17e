// The wrong-text test's frames at a larger count: ITF, EAN-13, EAN-8, UPC-A and UPC-E under blur,
// noise, rotation, cuts and blocks, read with the pipeline's switches and without the time budget
// (the counts are the same on every run). Counters: frames, read (the symbol's text), wrong (any
// other text), and wrong per symbology; each wrong frame is named on stderr with its choices.
// PYXORA_WRONG_TEXT_FRAMES sets the count; PYXORA_WRONG_TEXT_LOG names a file that receives one
// line per frame (index, symbology, text), so two builds' readings can be compared frame by frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/reader/synth/linear_frames.h"
#include "linear/linear_module.h"

namespace {

using namespace pyxora;

int FrameCount()
{
    const char *env = std::getenv("PYXORA_WRONG_TEXT_FRAMES");
    return env != nullptr ? std::max(1, std::atoi(env)) : 10000;
}

struct Reading {
    std::string text;  // empty: nothing read
    int32_t symbology = 0;
};

Reading Read(const synth::Gray &frame, LinearParams block)
{
    const DecoderModule *m = Linear1D_Decoder();
    std::vector<uint8_t> pixels = frame.pixels;
    DecodeImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.stride = frame.width;
    image.pixels = pixels.data();
    DecodeResult *results = nullptr;
    int32_t n = 0;
    Reading r;
    if (m->Decode(nullptr, block.data(), &image, &results, &n) == 0 && results != nullptr) {
        r.text.assign(results->text, static_cast<std::size_t>(results->length));
        r.symbology = results->symbology;
    }
    m->FreeResults(results, n);
    return r;
}

void WriteLog(const char *path, const std::vector<Reading> &texts)
{
    FILE *f = std::fopen(path, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    for (std::size_t k = 0; k < texts.size(); ++k)
        std::fprintf(f, "%zu\t%d\t%s\n", k, texts[k].text.empty() ? 0 : texts[k].symbology, texts[k].text.c_str());
    std::fclose(f);
}

void BM_LinearWrongText(benchmark::State &state)
{
    const int n = FrameCount();
    const int64_t budget = linear::SetLinearBudget(0);
    int read = 0, wrong = 0;
    int wrongBy[synth::kLinearSymbolCount] = {};
    for (auto _ : state) {
        std::vector<Reading> texts(static_cast<std::size_t>(n));
        std::vector<synth::LinearFrameParams> params(static_cast<std::size_t>(n));
        const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int i = t; i < n; i += threads) {
                    const std::size_t k = static_cast<std::size_t>(i);
                    params[k] = synth::LinearFrame(i);
                    texts[k] = Read(synth::DrawLinearFrame(params[k]), GlueLinearParams());
                }
            });
        for (std::thread &th : pool) th.join();
        if (const char *log = std::getenv("PYXORA_WRONG_TEXT_LOG")) WriteLog(log, texts);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (texts[k].text.empty()) continue;
            if (texts[k].text == params[k].expected) {
                ++read;
                continue;
            }
            ++wrong;
            ++wrongBy[static_cast<int>(params[k].symbol)];
            std::fprintf(stderr, "%s\n  expected %s, got \"%s\" (symbology %d)\n", params[k].Describe().c_str(),
                         params[k].expected.c_str(), texts[k].text.c_str(), texts[k].symbology);
        }
    }
    linear::SetLinearBudget(budget);
    state.counters["frames"] = n;
    state.counters["read"] = read;
    state.counters["wrong"] = wrong;
    for (int s = 0; s < synth::kLinearSymbolCount; ++s)
        state.counters[std::string("wrong_") + synth::LinearSymbolName(synth::LinearSymbol(s))] = wrongBy[s];
}
BENCHMARK(BM_LinearWrongText)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
