// ITF, EAN-13, EAN-8, UPC-A and UPC-E frames under blur, noise, any rotation, a cut by the frame's
// border and a block over part of the bars, read with the pipeline's switches: the module may read
// nothing, but a text it reports is the symbol's own. A partial read that still passes a check digit
// would sign the wrong person in.
//
// PYXORA_WRONG_TEXT_FRAMES sets the number of frames (frame N is the same on every run), and
// PYXORA_WRONG_TEXT_FIRST the first one (to draw one reported frame again: FIRST=N, FRAMES=1);
// PYXORA_WRONG_TEXT_DUMP names a folder that receives each misread frame as a PGM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "linear_test_util.h"
#include "reader/synth/linear_frames.h"

namespace pyxora::linear {
namespace {

int FrameCount()
{
    if (const char *env = std::getenv("PYXORA_WRONG_TEXT_FRAMES")) return std::max(1, std::atoi(env));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    return 1500;
#else
    return 50;  // every profile and symbology once: unoptimised and checked, a frame takes half a second
#endif
}

// What the module made of one frame.
struct Outcome {
    synth::LinearFrameParams params;
    test::Decoded got;
    bool drawn = false;
};

Outcome ReadFrame(int index, const LinearParams &block)
{
    Outcome o;
    o.params = synth::LinearFrame(index);
    const synth::Modules row = synth::LinearFrameSymbol(o.params);
    o.drawn = row.cols > 0;
    if (o.drawn) o.got = test::DecodeFrame(synth::DrawLinearFrame(o.params, row), block.data());
    return o;
}

TEST(LinearWrongText, OnlyTheSymbolsOwnText)
{
    const int n = FrameCount();
    const char *first = std::getenv("PYXORA_WRONG_TEXT_FIRST");
    const int from = first != nullptr ? std::max(0, std::atoi(first)) : 0;
    const LinearParams block = GlueLinearParams();
    // The frames are independent and the module keeps no state between calls: a few threads
    // share them, each its own stride, and the verdicts are read in frame order.
    std::vector<Outcome> outcomes(static_cast<std::size_t>(n));
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = t; i < n; i += threads) outcomes[static_cast<std::size_t>(i)] = ReadFrame(from + i, block);
        });
    for (std::thread &th : pool) th.join();

    struct Tally {
        int frames = 0, read = 0, wrong = 0;
    };
    Tally bySymbol[synth::kLinearSymbolCount], byProfile[synth::kLinearProfileCount];
    const char *dump = std::getenv("PYXORA_WRONG_TEXT_DUMP");
    for (const Outcome &o : outcomes) {
        const synth::LinearFrameParams &p = o.params;
        ASSERT_TRUE(o.drawn) << "zint drew nothing: " << p.Describe();
        const bool read = o.got.rc == 0 && o.got.text == p.expected;
        const bool wrong = o.got.rc == 0 && o.got.text != p.expected;
        for (Tally *t : {&bySymbol[int(p.symbol)], &byProfile[p.profile]}) {
            ++t->frames;
            t->read += read;
            t->wrong += wrong;
        }
        if (wrong) {
            ADD_FAILURE() << p.Describe() << "\n  expected " << p.expected << ", got \"" << o.got.text
                          << "\" (symbology " << o.got.id << ")";
            if (dump != nullptr)
                synth::WritePgm(std::string(dump) + "/wrong-text-" + std::to_string(p.index) + ".pgm",
                                synth::DrawLinearFrame(p));
        }
    }
    // A module that reads nothing passes the rule above without being tested by it (a run of a
    // few frames, drawn again to look at one, is left alone).
    int read = 0;
    for (const Tally &t : bySymbol) read += t.read;
    if (n >= 50) {
        EXPECT_GE(read * 10, n) << "fewer than one frame in ten read: the frames no longer test the rule";
    }
    std::printf("%-13s %7s %7s %7s\n", "", "frames", "read", "wrong");
    for (int s = 0; s < synth::kLinearSymbolCount; ++s)
        std::printf("%-13s %7d %7d %7d\n", synth::LinearSymbolName(synth::LinearSymbol(s)), bySymbol[s].frames,
                    bySymbol[s].read, bySymbol[s].wrong);
    for (int k = 0; k < synth::kLinearProfileCount; ++k)
        std::printf("%-13s %7d %7d %7d\n", synth::kLinearProfiles[k].name, byProfile[k].frames, byProfile[k].read,
                    byProfile[k].wrong);
}

}  // namespace
}  // namespace pyxora::linear
