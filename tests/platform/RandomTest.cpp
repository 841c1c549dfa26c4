/*
 * Checks the seeded random generator on repeatability, range limits and evenness of spread. The
 * tests use fixed seeds, so the statistical margins give the same verdict on each run. Instance
 * calls and the static calls, which share one generator, are held to the same sequence.
 */
#include "platform/util/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using eng::Random;

namespace {

// Interleaves the three kinds of draw, 150 numbers in all. The static loop below must keep this
// order, since each draw advances the generator. Int and float both fit a double exactly, so the
// vectors can be compared with ==.
std::vector<double> drawMixed(Random& random) {
    std::vector<double> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(random.nextInt(-10, 1000));
        out.push_back(random.nextFloat(-2.f, 5.f));
        out.push_back(random.nextValue());
    }
    return out;
}

TEST(RandomTest, ASeedRepeatsItsSequence) {
    Random a(42), b(42), c(43);
    const auto first = drawMixed(a);
    EXPECT_EQ(drawMixed(b), first);
    EXPECT_NE(drawMixed(c), first);
    a.reseed(42);
    EXPECT_EQ(drawMixed(a), first);

    // The static calls are the shared generator.
    Random::seed(42);
    std::vector<double> viaStatics;
    for (int i = 0; i < 50; ++i) {
        viaStatics.push_back(Random::range(-10, 1000));
        viaStatics.push_back(Random::range(-2.f, 5.f));
        viaStatics.push_back(Random::value());
    }
    EXPECT_EQ(viaStatics, first);
}

TEST(RandomTest, WholeNumberRangesExcludeTheUpperBound) {
    Random random(7);
    std::vector<int> counts(10, 0);
    for (int i = 0; i < 100000; ++i) {
        const int v = random.nextInt(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ++counts[static_cast<std::size_t>(v)];
    }
    // The expected count is 100000 / 10 = 10000 with a standard deviation near 95, so 600 is over
    // six deviations.
    for (int n : counts) EXPECT_NEAR(n, 10000, 600); // every value, none favoured

    for (int i = 0; i < 1000; ++i) {
        const int negative = random.nextInt(-5, -2);
        EXPECT_TRUE(negative >= -5 && negative < -2) << negative;
        EXPECT_EQ(random.nextInt(7, 8), 7);
        // This span is 2^32 - 1, more than an int can hold.
        const int wide = random.nextInt(INT_MIN, INT_MAX);
        EXPECT_LT(wide, INT_MAX);
    }
    EXPECT_EQ(random.nextInt(5, 5), 5);
    EXPECT_EQ(random.nextInt(5, 2), 5);
    EXPECT_EQ(Random::range(3, 3), 3);
}

TEST(RandomTest, NumberRangesStayWithinBothEnds) {
    Random random(9);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = random.nextFloat(1.f, 2.f);
        ASSERT_GE(v, 1.f);
        ASSERT_LE(v, 2.f);
        sum += v;
        const float unit = random.nextValue();
        ASSERT_GE(unit, 0.f);
        ASSERT_LE(unit, 1.f);
        const float reversed = random.nextFloat(3.f, 1.f);
        ASSERT_GE(reversed, 1.f);
        ASSERT_LE(reversed, 3.f);
        // Rounding to float near a bound must not step past it.
        const float tight = random.nextFloat(0.1f, 0.10000001f);
        ASSERT_GE(tight, 0.1f);
        ASSERT_LE(tight, 0.10000001f);
    }
    EXPECT_NEAR(sum / 20000, 1.5, 0.01);
    EXPECT_EQ(random.nextFloat(2.f, 2.f), 2.f);
}

} // namespace
