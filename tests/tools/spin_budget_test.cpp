// A waiting thread's spin: halved by each wait that outlasts it, down to a
// tenth of the most; doubled by each that ends within it, up to the most.
#include "tools/common/spin_budget.h"

#include <gtest/gtest.h>

namespace korvane::tool {
namespace {

using std::chrono::microseconds;

TEST(SpinBudget, WaitsThatOutlastItShortenItAndWaitsWithinItRestoreIt) {
    SpinBudget b(microseconds(200));
    EXPECT_EQ(b.budget(), microseconds(200));
    const auto never = [] { return false; };
    const auto at_once = [] { return true; };
    EXPECT_FALSE(b.spin(never));
    EXPECT_EQ(b.budget(), microseconds(100));
    EXPECT_FALSE(b.spin(never));
    EXPECT_FALSE(b.spin(never));
    EXPECT_EQ(b.budget(), microseconds(25));
    EXPECT_FALSE(b.spin(never));
    EXPECT_FALSE(b.spin(never));
    EXPECT_EQ(b.budget(), microseconds(20)) << "no less than a tenth";
    EXPECT_TRUE(b.spin(at_once));
    EXPECT_EQ(b.budget(), microseconds(40));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(b.spin(at_once));
    EXPECT_EQ(b.budget(), microseconds(200)) << "no more than the most";
}

}  // namespace
}  // namespace korvane::tool
