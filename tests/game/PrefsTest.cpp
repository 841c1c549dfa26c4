/*
 * Checks that adding to a stored balance gives a result held between 0 and INT_MAX, and that the
 * value read back afterwards equals the returned one.
 */
#include <gtest/gtest.h>

#include <climits>

#include "state/Prefs.h"
#include "support/EngineFixture.h"

using state::Prefs;
namespace keys = state::keys;

namespace {

class PrefsTest : public enginetest::EngineTest {};

TEST_F(PrefsTest, BalanceAdditionsSaturateAndNeverGoNegative) {
    struct Case {
        int stored;
        long long amount;
        int expected;
    };
    // A negative stored value counts as it is: -40 + 100 gives 60, not 100. 2147483000 + 1000
    // would pass INT_MAX, so it stops there.
    const Case cases[] = {
        {100, 1000, 1100},
        {2147483000, 1000, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {500, -200, 300},
        {500, -900, 0},
        {-40, 100, 60},
        {INT_MIN, -1, 0},
    };
    for (const Case& c : cases) {
        Prefs::set(keys::Coins, c.stored);
        EXPECT_EQ(Prefs::addBalance(keys::Coins, c.amount), c.expected) << c.stored << " + " << c.amount;
        EXPECT_EQ(Prefs::get(keys::Coins), c.expected);
    }
}

} // namespace
