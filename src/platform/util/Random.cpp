/*
 * Turns raw 32-bit engine outputs into bounded whole numbers and floats. The static calls forward
 * to one shared generator, so each draw moves the sequence on for later callers, and seeding
 * restarts it. A float draw uses one output; a whole-number draw may use several, or none when its
 * range is empty.
 */
#include "platform/util/Random.h"

#include <algorithm>
#include <chrono>

namespace eng {

Random& Random::shared() {
    static Random generator(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

void Random::seed(std::uint32_t seed) { shared().reseed(seed); }
int Random::range(int minInclusive, int maxExclusive) { return shared().nextInt(minInclusive, maxExclusive); }
float Random::range(float min, float max) { return shared().nextFloat(min, max); }
float Random::value() { return shared().nextValue(); }

int Random::nextInt(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Subtracting in 64 bits keeps wide ranges from overflowing int; the widest span still fits 32
    // bits.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Lemire's multiply-and-reject: unbiased, and usually a single draw.
    std::uint64_t product = static_cast<std::uint64_t>(engine_()) * span;
    // The high half of the product is the result and the low half decides rejection. With span 6,
    // an output of 3000000000 gives 18000000000, whose high half is 4.
    auto low = static_cast<std::uint32_t>(product);
    if (low < span) {
        // This is 2^32 modulo span, 4 for a span of 6. Being smaller than span, it needs computing
        // only when low is below span.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-span) % span;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(engine_()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(product >> 32));
}

float Random::nextValue() {
    // Dividing by the largest output (not 2^32) reaches 1 exactly.
    return static_cast<float>(static_cast<double>(engine_()) / 4294967295.0);
}

float Random::nextFloat(float min, float max) {
    const double u = static_cast<double>(engine_()) / 4294967295.0;
    const double lo = std::min(min, max), hi = std::max(min, max);
    const double v = static_cast<double>(min) + (static_cast<double>(max) - static_cast<double>(min)) * u;
    // Rounding to float must not step outside the asked range.
    return static_cast<float>(std::clamp(v, lo, hi));
}

} // namespace eng
