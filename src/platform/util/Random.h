#pragma once
#include <cstdint>
#include <random>

namespace eng {

// A seedable generator whose sequences are the same on every build and run for a given seed:
// the ranges are computed here from the raw 32-bit Mersenne-Twister output, not through the
// standard distributions, whose results differ between library implementations.
class Random {
public:
    // The shared generator behind the static calls starts from the clock until seed() is called.
    static void seed(std::uint32_t seed);
    // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int range(int minInclusive, int maxExclusive);
    // A number in [min, max], both ends included (in [max, min] when given the other way round).
    static float range(float min, float max);
    // A number in [0, 1], both ends included.
    static float value();
    // The shared generator, for code that wants to hand it around.
    static Random& shared();

    explicit Random(std::uint32_t seed) : engine_(seed) {}
    void reseed(std::uint32_t seed) { engine_.seed(seed); }
    int nextInt(int minInclusive, int maxExclusive);
    float nextFloat(float min, float max);
    float nextValue();

private:
    std::mt19937 engine_;
};

} // namespace eng
