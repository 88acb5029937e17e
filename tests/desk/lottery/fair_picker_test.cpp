/*
 * Checks that the picker favours no index and repeats none within a pick. Replayed values show
 * exactly which random numbers are thrown away; seeded generators serve the checks over many
 * picks, so that a run can be repeated.
 */
#include "lottery/fair_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

namespace {

// Replays the given values in order; counts how many were read.
class ReplaySource : public RandomSource {
public:
    explicit ReplaySource(std::deque<std::uint64_t> values) : values_(std::move(values)) {}
    std::uint64_t next() override
    {
        ++reads;
        if (values_.empty()) {
            // ADD_FAILURE records the error but does not end the test. The 0 returned next lies
            // below any incomplete top block, so a picker that is still rejecting values can
            // finish.
            ADD_FAILURE() << "the replay source ran dry";
            return 0;
        }
        const auto v = values_.front();
        values_.pop_front();
        return v;
    }
    int reads = 0;

private:
    std::deque<std::uint64_t> values_;
};

constexpr std::uint64_t Max = ~std::uint64_t{0};

TEST(FairPicker, RejectsTheIncompleteTopBlockAndUsesTheNextValue)
{
    // 2^64 mod 3 == 1, so only 2^64 - 1 lies in the incomplete block.
    ReplaySource src({Max, Max - 1, 7});
    FairPicker p(src);
    // Max is a multiple of 3, so Max - 1 leaves 2; the 7 read afterwards leaves 1.
    EXPECT_EQ(p.uniformIndex(3), (Max - 1) % 3);
    EXPECT_EQ(src.reads, 2);
    EXPECT_EQ(p.uniformIndex(3), 1u);
    // A power of two divides 2^64: nothing is rejected.
    ReplaySource all({Max});
    FairPicker q(all);
    EXPECT_EQ(q.uniformIndex(8), 7u);
    EXPECT_EQ(all.reads, 1);
}

TEST(FairPicker, PicksAreDistinctAndKAboveNGivesAll)
{
    Mt64Source src(42);
    FairPicker p(src);
    for (int n : {1, 2, 5, 50}) {
        for (int k : {1, 3, n, n + 4}) {
            const auto got = p.pick(k, n);
            ASSERT_EQ(static_cast<int>(got.size()), std::min(k, n)) << "k=" << k << " n=" << n;
            const std::set<int> distinct(got.begin(), got.end());
            EXPECT_EQ(distinct.size(), got.size());
            EXPECT_GE(*distinct.begin(), 0);
            EXPECT_LT(*distinct.rbegin(), n);
        }
    }
    EXPECT_TRUE(p.pick(3, 0).empty());
    EXPECT_TRUE(p.pick(0, 3).empty());
}

TEST(FairPicker, AllOrdersOfThreeAreEquallyLikely)
{
    Mt64Source src(20261218);
    FairPicker p(src);
    constexpr int Runs = 60000;
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < Runs; ++i) ++seen[p.pick(3, 3)];
    // An order that never came up would be missing from the map and escape the loop below, so the
    // number of orders is checked first.
    ASSERT_EQ(seen.size(), 6u);
    const double expected = Runs / 6.0;
    // The spread of a binomial count: about 91 around the expected 10000, so each order may be off
    // by some 456.
    const double sigma = std::sqrt(Runs * (1.0 / 6.0) * (5.0 / 6.0));
    for (const auto &[order, count] : seen) EXPECT_NEAR(count, expected, 5 * sigma) << order[0] << order[1] << order[2];
}

}  // namespace
