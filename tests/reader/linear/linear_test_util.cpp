/*
 * Makes synthetic input for the linear decoder's tests and runs the decoder on it. RunsFromModules
 * turns module counts into pixel widths for tests that work on runs alone. DrawLinear renders a
 * symbol as a grey frame, which DecodeFrame passes through the module's create, decode and free
 * calls. Linking this code also registers an environment that sets the linear budget to 0 before
 * the tests run.
 */
#include "linear_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "linear/linear_module.h"

namespace pyxora::linear::test {
namespace {

// The tests decode without the per-frame time budget; the one test of the budget sets its own.
class NoBudget : public ::testing::Environment {
public:
    void SetUp() override { SetLinearBudget(0); }
};
::testing::Environment* const kNoBudget = ::testing::AddGlobalTestEnvironment(new NoBudget);

}  // namespace

std::vector<int32_t> RunsFromModules(const std::vector<int>& modules, double module, bool barFirst, double spread,
                                     double jitter, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-jitter, jitter);
    std::vector<double> edges;  // edge positions between elements
    double at = 0;
    for (std::size_t i = 0; i + 1 < modules.size(); ++i) {
        at += modules[i] * module;
        const bool bar = (i % 2 == 0) == barFirst;
        // Moving each edge by half the spread widens an inner bar by the full spread, as both its
        // edges move outwards. The outer ends stay put, so the first and last elements change by
        // half: {1, 2} at module 4 and spread 2, bar first, gives 5 and 7.
        edges.push_back(at + (bar ? spread : -spread) / 2 + (jitter > 0 ? d(rng) : 0));
    }
    at += modules.back() * module;
    std::vector<int32_t> runs;
    double prev = 0;
    for (double e : edges) {
        // Positions are rounded, not widths, so rounding errors do not add up and the runs sum to
        // the rounded total length.
        runs.push_back(static_cast<int32_t>(std::lround(e) - std::lround(prev)));
        prev = e;
    }
    runs.push_back(static_cast<int32_t>(std::lround(at) - std::lround(prev)));
    return runs;
}

LinearParams AllOn()
{
    return GlueLinearParams();
}

synth::Gray DrawLinear(const synth::Modules& row, const Render& r)
{
    // Rows needed to reach the bar height, at least one: 60 pixels at module 3 give 20.
    const int times = std::max(1, static_cast<int>(std::ceil(r.barHeight / r.module)));
    const synth::Modules m = synth::Stretch(row, times);
    const double w = (m.cols + 2 * r.quiet) * r.module, h = (m.rows + 2 * r.quiet) * r.module;
    const double th = r.angle * M_PI / 180.0;
    // Width and height of the upright box around the turned symbol, so that no corner is cut off
    // at any angle.
    const double bw = std::fabs(w * std::cos(th)) + std::fabs(h * std::sin(th));
    const double bh = std::fabs(w * std::sin(th)) + std::fabs(h * std::cos(th));
    synth::Gray g(std::max(640, static_cast<int>(bw) + 24), std::max(480, static_cast<int>(bh) + 24), 235);
    synth::Placement pl;
    pl.module = r.module;
    pl.angle_deg = r.angle;
    synth::Draw(g, m, pl, 20, 235, r.quiet);
    synth::Blur(g, r.blur);
    // Noise goes on last, or the blur would smooth it away.
    synth::Noise(g, r.noise);
    return g;
}

Decoded DecodeFrame(const synth::Gray& frame, const int32_t* params)
{
    const DecoderModule* module = Linear1D_Decoder();
    // The decoder gets a writable copy, so the caller's frame stays as it was.
    std::vector<uint8_t> pixels = frame.pixels;
    DecodeImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.stride = frame.width;
    image.pixels = pixels.data();
    DecodeResult* results = nullptr;
    int32_t count = 0;
    Decoded out;
    std::vector<int32_t> block;
    // A non-null params must point to at least kCount words, as that many are copied.
    if (params != nullptr) block.assign(params, params + linear_word::kCount);
    out.rc = module->Decode(module->CreateDecoder(0), params ? block.data() : nullptr, &image, &results, &count);
    if (out.rc == 0 && results != nullptr) {
        // Copied by length before FreeResults below releases the result.
        out.text.assign(results->text, static_cast<std::size_t>(results->length));
        out.id = results->symbology;
        EXPECT_EQ(image.symbology, results->symbology);
        EXPECT_EQ(count, 1);
    }
    module->FreeResults(results, count);
    return out;
}

char Mod10Check(const std::string& digits)
{
    int sum = 0;
    const int n = static_cast<int>(digits.size());
    // Weights alternate from the right, starting with 3, whatever the length. For 9638507 the sum
    // is 86, so the check digit is 4; the outer remainder turns 10 into 0 when the sum is a
    // multiple of ten.
    for (int i = 0; i < n; ++i) sum += (digits[static_cast<std::size_t>(i)] - '0') * (((n - 1 - i) % 2 == 0) ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace pyxora::linear::test
