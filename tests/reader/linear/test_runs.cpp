// Edge extraction on grey lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linear/scan.h"

namespace pyxora::linear {
namespace {

// A line of runs (light first) at the two grey levels, blurred with a Gaussian of sigma pixels.
std::vector<uint8_t> Line(const std::vector<int>& runs, int light, int dark, double sigma = 0)
{
    std::vector<double> v;
    // Even indices are light and odd ones dark, so a line that starts dark is written with a
    // leading run of 0, which adds no pixel: {0, 5, 10} gives 5 dark pixels, then 10 light ones.
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (int k = 0; k < runs[i]; ++k) v.push_back(i % 2 == 0 ? light : dark);
    std::vector<uint8_t> out(v.size());
    const int n = static_cast<int>(v.size());
    // The kernel is cut at three sigmas, rounded up: sigma 0.5 reaches 2 pixels to each side and
    // sigma 1.5 reaches 5. With sigma 0 the radius is 0 and the weight 1, so the grey levels come
    // out unchanged and the edges stay sharp.
    const int r = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) : 0;
    for (int x = 0; x < n; ++x) {
        double sum = 0, weight = 0;
        for (int k = -r; k <= r; ++k) {
            const double w = sigma > 0 ? std::exp(-(k * k) / (2 * sigma * sigma)) : 1;
            // Positions past an end repeat the end pixel, so blurring doesn't pull the line's ends
            // towards another grey level and make an edge there.
            sum += w * v[static_cast<std::size_t>(std::clamp(x + k, 0, n - 1))];
            weight += w;
        }
        out[static_cast<std::size_t>(x)] = static_cast<uint8_t>(std::lround(sum / weight));
    }
    return out;
}

// Runs ExtractRunWidths with a buffer of exactly `capacity` entries and trims it to the reported
// count. Any nonzero code gives an empty list, so callers that care about the reason for a failure
// must look at `rc`.
std::vector<int32_t> Runs(const std::vector<uint8_t>& line, int* rc, int capacity = 400)
{
    std::vector<int32_t> runs(static_cast<std::size_t>(capacity));
    int count = -1;
    *rc = ExtractRunWidths(line.data(), static_cast<int>(line.size()), runs.data(), capacity, &count);
    runs.resize(*rc == 0 ? static_cast<std::size_t>(count) : 0);
    return runs;
}

TEST(LinearRuns, SharpLines)
{
    const struct {
        const char* what;
        std::vector<uint8_t> line;
        // The widths in each row add up to the line's length, because a part without an edge of
        // its own is counted into a neighbouring entry: in "starting dark" the 5 dark and 10 light
        // pixels become one entry of 15.
        std::vector<int32_t> runs;
    } cases[] = {
        {"steps", Line({10, 5, 7, 3, 10}, 200, 20), {10, 5, 7, 3, 10}},
        {"range of 20", Line({10, 5, 7, 3, 10}, 120, 100), {10, 5, 7, 3, 10}},
        {"one-pixel bars and spaces", Line({4, 1, 1, 1, 1, 1, 4}, 230, 30), {4, 1, 1, 1, 1, 1, 4}},
        {"starting dark: the first entry runs to the first falling edge", Line({0, 5, 10, 4, 8}, 200, 20), {15, 4, 8}},
        {"ending dark: no valley after the last peak, so the last entry runs to the end",
         Line({10, 5, 7, 6}, 200, 20),
         {10, 5, 13}},
        {"ending on a rise: the line's end closes the last peak", Line({10, 5, 7, 6, 1}, 200, 20), {10, 5, 7, 6, 1}},
        {"shallow valley between two peaks", {200, 200, 200, 185, 185, 200, 200, 200, 20, 20, 20, 200, 200}, {8, 3, 2}},
        {"plateaus and ramps", {50, 200, 200, 200, 150, 20, 20, 100, 200, 210, 210, 90, 90}, {5, 3, 5}},
    };
    for (const auto& c : cases) {
        int rc;
        EXPECT_EQ(Runs(c.line, &rc), c.runs) << c.what;
        EXPECT_EQ(rc, 0) << c.what;
    }
}

// The search reads its lines with a light border: bars touching an end of the line keep their
// width after a light entry of 0, so the list still starts and ends light.
TEST(LinearRuns, LightEndsKeepBarsAtTheLineEnds)
{
    const struct {
        const char* what;
        std::vector<uint8_t> line;
        // Each list has an odd number of entries and covers the whole line. A 0 stands for the
        // light border at an end where the bar touches it.
        std::vector<int32_t> runs;
    } cases[] = {
        {"starting dark", Line({0, 5, 10, 4, 8}, 200, 20), {0, 5, 10, 4, 8}},
        {"ending dark", Line({10, 5, 7, 6}, 200, 20), {10, 5, 7, 6, 0}},
        {"dark at both ends", Line({0, 3, 4, 2, 5, 6}, 210, 40), {0, 3, 4, 2, 5, 6, 0}},
        {"light at both ends: as without the border", Line({10, 5, 7, 3, 10}, 200, 20), {10, 5, 7, 3, 10}},
        {"blurred, starting dark", Line({0, 6, 5, 4, 9}, 220, 30, 1.0), {0, 6, 5, 4, 9}},
        {"a single dark dip", {200, 200, 10, 200}, {2, 1, 1}},
        {"a line longer than 4 kB, dark at both ends", Line({0, 7, 4200, 3, 9, 5}, 200, 20), {0, 7, 4200, 3, 9, 5, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> runs(64);
        int count = -1;
        // This has to stop the test on failure, since a count left at -1 would turn into a huge
        // size in the resize below.
        ASSERT_EQ(ExtractRunWidthsLightEnds(c.line.data(), static_cast<int>(c.line.size()), runs.data(), 64, &count), 0)
            << c.what;
        runs.resize(static_cast<std::size_t>(count));
        // The label decides how strict the check is: a name starting with "blurred" allows one
        // pixel of error per run, any other name demands exact widths.
        if (std::string(c.what).rfind("blurred", 0) == 0) {
            ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
            for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i], c.runs[i], 1) << c.what << " run " << i;
        } else {
            EXPECT_EQ(runs, c.runs) << c.what;
        }
    }
    // A valley a sixth of the range deep: merged by the regular extraction, kept by the shallow one.
    const std::vector<uint8_t> faint = {200, 200, 200, 170, 170, 200, 200, 200, 20, 20, 20, 200, 200};
    for (const bool shallow : {false, true}) {
        std::vector<int32_t> runs(16);
        int n = -1;
        const int rc = shallow ? ExtractRunWidthsShallow(faint.data(), 13, runs.data(), 16, &n)
                               : ExtractRunWidthsLightEnds(faint.data(), 13, runs.data(), 16, &n);
        ASSERT_EQ(rc, 0);
        runs.resize(static_cast<std::size_t>(n));
        // The dip from 200 to 170 is 30 of a range of 180. Merged, its 2 pixels join the 3 light
        // ones on either side as 3 + 2 + 3 = 8; kept, they stand as a run of their own.
        const std::vector<int32_t> want = shallow ? std::vector<int32_t>{3, 2, 3, 3, 2} : std::vector<int32_t>{8, 3, 2};
        EXPECT_EQ(runs, want) << shallow;
    }
    // A constant line still has no edge; a line whose runs outgrow the capacity still fails.
    int32_t small[4];
    int count;
    const std::vector<uint8_t> flat(30, 90);
    EXPECT_EQ(ExtractRunWidthsLightEnds(flat.data(), 30, small, 4, &count), kRunsNoEdges);
    // With the leading 0 this line needs five entries, one more than `small` holds.
    const std::vector<uint8_t> dark = Line({0, 2, 2, 2, 2}, 200, 20);
    EXPECT_EQ(ExtractRunWidthsLightEnds(dark.data(), static_cast<int>(dark.size()), small, 4, &count),
              kRunsBadArgument);
}

TEST(LinearRuns, BlurredLinesKeepTheirWidths)
{
    // The narrowest runs are 3 pixels, and the light ends of 20 are wider than the largest blur
    // radius of 5, so the outermost pixels keep their full level.
    const std::vector<int> widths = {20, 3, 6, 4, 3, 9, 5, 12, 3, 3, 7, 4, 20};
    for (double sigma : {0.5, 0.8, 1.0, 1.25, 1.5}) {
        int rc;
        const std::vector<int32_t> runs = Runs(Line(widths, 220, 30, sigma), &rc);
        ASSERT_EQ(rc, 0);
        // A lost or extra edge would shift all later runs, so the counts must agree before widths
        // are compared index by index.
        ASSERT_EQ(runs.size(), widths.size()) << sigma;
        for (std::size_t i = 0; i < widths.size(); ++i)
            EXPECT_NEAR(runs[i], widths[i], 1) << "sigma " << sigma << " run " << i;
    }
}

// Measured against a wider grey range, a faint line's ripples are no edges while the bars of the
// range's own contrast keep their widths.
TEST(LinearRuns, AgainstAWiderRange)
{
    const std::vector<uint8_t> bars = Line({10, 5, 7, 3, 10}, 200, 20);
    // Noise of a few grey levels along one bar, as a probe line running inside it gives.
    std::vector<uint8_t> ripples;
    // Multiples of 7 modulo 11 pass through all residues from 0 to 10, so the levels run 30, 37,
    // 33, 40, 36 and so on: many small peaks within a span of 10, a twentieth of the range of 200
    // used below.
    for (int i = 0; i < 60; ++i) ripples.push_back(static_cast<uint8_t>(30 + (i * 7) % 11));
    const struct {
        const char* what;
        const std::vector<uint8_t>& line;
        // The range includes its ends: 20 to 200 fits the bars exactly, while a lower end of 40
        // leaves their dark level of 20 outside and is refused.
        int lo, hi;
        int rc;
        std::vector<int32_t> runs;
    } cases[] = {
        {"bars against their own range", bars, 20, 200, 0, {10, 5, 7, 3, 10}},
        {"bars against a wider range", bars, 0, 255, 0, {10, 5, 7, 3, 10}},
        {"ripples against a range of 200", ripples, 20, 220, kRunsNoEdges, {}},
        {"values outside the range", bars, 40, 200, kRunsBadArgument, {}},
        {"an empty range", bars, 200, 200, kRunsBadArgument, {}},
    };
    int rc;
    // `Runs` returns nothing on failure, so a size above 10 also shows that the extraction
    // succeeded.
    EXPECT_GT(Runs(ripples, &rc).size(), 10u) << "against its own range the same line shows many edges";
    for (const auto& c : cases) {
        std::vector<int32_t> runs(64);
        int count = 0;
        EXPECT_EQ(ExtractRunWidthsAgainst(c.line.data(), static_cast<int>(c.line.size()), c.lo, c.hi, runs.data(), 64,
                                          &count),
                  c.rc)
            << c.what;
        runs.resize(c.rc == 0 ? static_cast<std::size_t>(count) : 0);
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(LinearRuns, Failures)
{
    int rc;
    Runs(std::vector<uint8_t>(50, 128), &rc);
    EXPECT_EQ(rc, kRunsNoEdges);
    // These braces are three grey levels passed straight in as pixels, not run widths for `Line`.
    Runs({10, 200, 10}, &rc);  // a single peak: no valley pair
    EXPECT_EQ(rc, kRunsNoEdges);
    const std::vector<uint8_t> line = Line({5, 2, 2, 2, 2, 2, 5}, 200, 20);
    // The line has seven runs, so a capacity of 7 is an exact fit and must still succeed.
    Runs(line, &rc, 7);
    EXPECT_EQ(rc, 0);
    Runs(line, &rc, 6);  // one entry short
    EXPECT_EQ(rc, kRunsBadArgument);
    int32_t runs[4];
    int count;
    // The remaining argument checks call the function directly, because `Runs` always passes a
    // buffer of its own. Each call spoils one argument: the line, its length, then the output.
    EXPECT_EQ(ExtractRunWidths(nullptr, 5, runs, 4, &count), kRunsBadArgument);
    EXPECT_EQ(ExtractRunWidths(line.data(), 0, runs, 4, &count), kRunsBadArgument);
    EXPECT_EQ(ExtractRunWidths(line.data(), 5, nullptr, 4, &count), kRunsBadArgument);
}

}  // namespace
}  // namespace pyxora::linear
