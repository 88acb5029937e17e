// The finder scan's line runs, and the scan's buffers kept from one call to the next.
#include <gtest/gtest.h>

#include <malloc.h>

#include <random>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated (its allocator keeps no mallinfo).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "decode/binarize.h"
#include "qr/qr_finders.h"
#include "qr_test_util.h"

namespace {

using namespace pyxora;

// Runs of a line from its first to its last dark (zero) pixel, walked one pixel at a time.
std::vector<int32_t> WalkedRuns(const std::vector<uint8_t>& line, std::vector<int32_t>* starts)
{
    std::vector<int32_t> runs;
    starts->clear();
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(line.size()); ++i)
        if (line[i] == 0) {
            if (first < 0) first = i;
            last = i;
        }
    for (int i = first; first >= 0 && i <= last; ++i) {
        if (i == first || (line[i] == 0) != (line[i - 1] == 0)) {
            starts->push_back(i);
            runs.push_back(0);
        }
        ++runs.back();
    }
    return runs;
}

TEST(QrFinderRuns, RunLengthsMatchAPixelWalk)
{
    // Lengths about the sixteen pixels taken at once, densities from none dark to all dark, and
    // light pixels of any non-zero value.
    std::mt19937 rng(5);
    for (int length : {1, 2, 15, 16, 17, 31, 32, 33, 47, 100, 257})
        for (int darkPercent : {0, 3, 50, 97, 100})
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<uint8_t> line(static_cast<size_t>(length));
                for (uint8_t& v : line) v = static_cast<int>(rng() % 100) < darkPercent ? 0 : 1 + rng() % 255;
                std::vector<int32_t> wantStarts;
                const std::vector<int32_t> want = WalkedRuns(line, &wantStarts);
                std::vector<int32_t> runs(line.size() + 1), starts(line.size() + 1);
                const int count = RunLengths(line.data(), length, runs.data(), starts.data());
                SCOPED_TRACE(testing::Message() << "length " << length << " dark " << darkPercent << "% #" << trial);
                if (want.empty()) {
                    EXPECT_EQ(count, -7);
                    continue;
                }
                ASSERT_EQ(count, static_cast<int>(want.size()));
                for (int k = 0; k < count; ++k) {
                    EXPECT_EQ(runs[k], want[k]) << k;
                    EXPECT_EQ(starts[k], wantStarts[k]) << k;
                }
            }
}

struct Scanned {
    std::vector<QrFinder> finders;
    std::vector<QrWindow> windows;
    int count = 0;
};

Scanned Scan(const synth::Gray& g, int32_t stride)
{
    std::vector<uint8_t> bin(static_cast<size_t>(stride) * g.height, 77);
    std::vector<uint8_t> grey(bin.size(), 0);
    for (int y = 0; y < g.height; ++y)
        std::copy_n(g.pixels.begin() + static_cast<ptrdiff_t>(y) * g.width, g.width, grey.begin() + y * stride);
    EXPECT_EQ(BinarizeWithBlockThresholds(grey.data(), g.width, g.height, stride, g.width / 16, g.height / 16,
                                          bin.data(), 0, 255),
              0);
    Scanned s;
    s.count = FindFinders(bin.data(), g.width, g.height, stride, &s.finders, &s.windows);
    return s;
}

void ExpectSameFinders(const Scanned& a, const Scanned& b)
{
    ASSERT_EQ(a.count, b.count);
    ASSERT_EQ(a.finders.size(), b.finders.size());
    for (size_t i = 0; i < a.finders.size(); ++i) {
        const QrFinder &p = a.finders[i], &q = b.finders[i];
        EXPECT_EQ(p.cx256, q.cx256) << i;
        EXPECT_EQ(p.cy256, q.cy256) << i;
        EXPECT_EQ(p.left, q.left) << i;
        EXPECT_EQ(p.right, q.right) << i;
        EXPECT_EQ(p.top, q.top) << i;
        EXPECT_EQ(p.bottom, q.bottom) << i;
        EXPECT_EQ(p.fill, q.fill) << i;
        EXPECT_EQ(p.weight, q.weight) << i;
        ASSERT_GE(p.window, 0);
        EXPECT_EQ(a.windows[p.window].pixels, b.windows[q.window].pixels) << i;
    }
}

TEST(QrFinderScan, FindersDoNotDependOnTheImagesScannedBefore)
{
    // The scan keeps its label planes from call to call and clears only what it wrote: a symbol
    // scanned after the same symbol a few pixels lower and to the right (whose labels lie just
    // past its finders' edges), after frames of noise and text, smaller and larger, and in a
    // buffer with a wider stride, gives the finders it gives when scanned first.
    const synth::Modules m = qrtest::QrModules({"--vers=4", "-d", "kept planes"});
    auto frame = [&](double dx, double dy) {
        synth::Placement pl;
        pl.module = 3;
        pl.angle_deg = 9;
        pl.cx = 160 + dx;
        pl.cy = 120 + dy;
        synth::Gray g = qrtest::QrFrame(m, 320, 240, pl);
        synth::Noise(g, 6.0, 2);
        return g;
    };
    const synth::Gray symbol = frame(0, 0);
    const Scanned first = Scan(symbol, symbol.width);
    ASSERT_GE(first.count, 3);
    for (const synth::Gray& before :
         {frame(0, 2), frame(2, 0), frame(-2, -2), synth::NoiseFrame(200, 150, 3), synth::TextPage(500, 380, 4)}) {
        SCOPED_TRACE(testing::Message() << before.width << " x " << before.height);
        Scan(before, before.width);
        ExpectSameFinders(first, Scan(symbol, symbol.width));
        Scan(before, before.width + 5);
        ExpectSameFinders(first, Scan(symbol, symbol.width + 19));
    }
}

// Bytes of the heap in use.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

TEST(QrFinderScan, SecondLookAtATallLeadTakesMemoryOfTheImageSize)
{
    // Two groups of upright bars 1:1:3:1:1 of three-pixel modules down a narrow and tall image:
    // every row sees them, no column does, so each is a lead whose lines run the image's height,
    // and a diagonal through its centre crosses the finder's runs. The fill of its centre needs no
    // window beyond the image, whatever the length of the lead.
    constexpr int32_t kWidth = 64, kHeight = 3000;
    std::vector<uint8_t> binary(static_cast<size_t>(kWidth) * kHeight, 255);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t left : {5, 35})
            for (int32_t x = 0; x < 21; ++x)
                if (x < 3 || (x >= 6 && x < 15) || x >= 18) binary[static_cast<size_t>(y) * kWidth + left + x] = 0;
    size_t leadCount = 0, grown = 0;
    int added = -1;
    // A thread of its own, whose scan buffers start empty and are still held after the calls.
    std::thread([&] {
        std::vector<QrFinder> finders;
        std::vector<QrWindow> windows;
        std::vector<QrFinderLead> leads;
        FindFinders(binary.data(), kWidth, kHeight, kWidth, &finders, &windows, nullptr, &leads);
        leadCount = leads.size();
        const size_t before = HeapInUse();
        added = ConfirmFinderLeads(binary.data(), kWidth, kHeight, kWidth, leads, &finders, &windows);
        const size_t after = HeapInUse();
        grown = after > before ? after - before : 0;
    }).join();
    ASSERT_EQ(leadCount, 2u);
    EXPECT_EQ(added, 0);
    EXPECT_LT(grown, 16 * binary.size());
}

}  // namespace
