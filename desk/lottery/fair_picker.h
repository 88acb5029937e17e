#pragma once
// Uniform draws for the prize draw. Every pick reads 64-bit values from a RandomSource; the program's
// source is a Mersenne Twister seeded once per draw screen from the system's random source (never the
// clock, which would make the frames follow the time of day), tests plug in a source that replays values.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class RandomSource {
public:
    virtual ~RandomSource();
    // The next 64 uniformly distributed bits.
    virtual std::uint64_t next() = 0;
};

// std::mt19937_64 behind the seam.
class Mt64Source : public RandomSource {
public:
    explicit Mt64Source(std::uint64_t seed) : gen_(seed) {}
    // Seeded from std::random_device.
    static std::unique_ptr<Mt64Source> fromSystem();
    std::uint64_t next() override { return gen_(); }

private:
    std::mt19937_64 gen_;
};

class FairPicker {
public:
    explicit FairPicker(RandomSource &source) : source_(source) {}

    // A uniform value in [0, n) for n >= 1: draws u again while u >= 2^64 - (2^64 mod n), so no
    // value of the range is favoured; then u mod n. n == 0 gives 0 without drawing.
    std::uint64_t uniformIndex(std::uint64_t n);

    // min(k, n) distinct indices out of [0, n), in pick order: a partial Fisher-Yates shuffle, so every
    // ordered selection is equally likely and the call always ends, even with k > n.
    std::vector<int> pick(int k, int n);

private:
    RandomSource &source_;
    std::vector<int> scratch_;
};
