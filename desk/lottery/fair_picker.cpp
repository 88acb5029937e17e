/*
 * Turns raw 64-bit values into index picks: pick asks uniformIndex for one offset per place it
 * fills, and uniformIndex draws from the source until a value is accepted. The source is held by
 * reference and must outlive the picker; scratch_ is shared by successive calls, so one picker
 * must not be used from two threads at once.
 */
#include "lottery/fair_picker.h"

#include <algorithm>
#include <utility>

RandomSource::~RandomSource() = default;

std::unique_ptr<Mt64Source> Mt64Source::fromSystem()
{
    std::random_device rd;
    const std::uint64_t seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    return std::make_unique<Mt64Source>(seed);
}

std::uint64_t FairPicker::uniformIndex(std::uint64_t n)
{
    // Also keeps the modulo below from dividing by zero.
    if (n <= 1) return 0;
    // 2^64 mod n computed in 64 bits: (2^64 - n) mod n.
    const std::uint64_t rest = (0 - n) % n;
    for (;;) {
        const std::uint64_t u = source_.next();
        // With rest == 0 every u is accepted (2^64 is a multiple of n).
        if (rest == 0 || u < 0 - rest) return u % n;
    }
}

std::vector<int> FairPicker::pick(int k, int n)
{
    if (k <= 0 || n <= 0) return {};
    const int m = std::min(k, n);
    if (static_cast<int>(scratch_.size()) != n) {
        scratch_.resize(static_cast<size_t>(n));
    }
    // Refilled on each call, because the swaps of an earlier pick leave the numbers out of order.
    for (int i = 0; i < n; ++i) scratch_[static_cast<size_t>(i)] = i;
    std::vector<int> out;
    out.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        // j lies in [i, n), so picks already made stay put: with n = 5 and i = 2 the offset is 0
        // to 2 and j is 2, 3 or 4.
        const auto j = i + static_cast<int>(uniformIndex(static_cast<std::uint64_t>(n - i)));
        std::swap(scratch_[static_cast<size_t>(i)], scratch_[static_cast<size_t>(j)]);
        out.push_back(scratch_[static_cast<size_t>(i)]);
    }
    return out;
}
