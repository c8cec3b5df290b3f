// Where a latency table steps up, on literal tables (nanoseconds per load over working sets):
// the sizes are invented, the shapes are those chases give. The chase itself is run once, on
// this machine, only for the shape of its answer.
#include "measured_caches.h"

#include <gtest/gtest.h>

namespace {

using facts::LatencyPoint;

constexpr std::int64_t kib = 1024;

// A table over powers of two from 4 KiB, one latency a size.
std::vector<LatencyPoint> table(const std::vector<double> &ns) {
    std::vector<LatencyPoint> t;
    std::int64_t bytes = 4 * kib;
    for (const double n : ns) {
        t.push_back({bytes, n});
        bytes *= 2;
    }
    return t;
}

TEST(LatencySteps, TheLastWorkingSetBeforeEachStep) {
    struct Case {
        const char *name;
        std::vector<double> ns;  // from 4 KiB up
        std::vector<std::int64_t> steps;
    };
    const Case cases[] = {
        {"three clean levels and memory",
         {1.3, 1.3, 1.3, 1.3, 3.9, 3.9, 3.9, 3.9, 15, 15, 15, 15, 15, 15, 120, 130},
         {32 * kib, 512 * kib, 32768 * kib}},
        // Half the set fits at the boundary: the size at the middle (on a log scale) of the
        // rise is the last one counted as fitting.
        {"a rise over two sizes, its middle below the halfway mark",
         {1.3, 1.3, 1.3, 3.9, 3.9, 7.1, 14.5, 16.3, 17.1, 18.3, 139, 131},
         {16 * kib, 128 * kib, 2048 * kib}},
        {"a rise over two sizes, its middle above the halfway mark",
         {1.3, 1.3, 1.3, 3.9, 3.9, 8.0, 14.4, 16.3, 17.1, 18.3, 139, 131},
         {16 * kib, 64 * kib, 2048 * kib}},
        // A level shared with others slides up a little a size: no step until the cliff.
        {"a sliding last level",
         {1.3, 1.3, 4.0, 4.0, 14, 15.6, 17.4, 19.3, 21.5, 90, 140},
         {8 * kib, 32 * kib, 1024 * kib}},
        {"noise within levels starts no step",
         {1.30, 1.45, 1.31, 1.30, 1.55, 1.32, 1.31, 1.6, 1.3},
         {}},
        {"a rise too small to be a cache", {2.0, 2.0, 2.6, 2.8, 2.8, 2.8}, {}},
        {"a dip after a step ends it", {1.3, 1.3, 4.0, 3.0, 3.0, 12.0, 12.0}, {8 * kib, 64 * kib}},
        {"a step at the very end", {1.3, 1.3, 1.3, 5.0}, {16 * kib}},
        {"a step at the very start", {1.3, 5.0, 5.0, 5.0}, {4 * kib}},
        {"one size", {1.3}, {}},
        {"nothing", {}, {}},
        // A size the chase could not time is no level to step from.
        {"a size without a time", {1.3, 0.0, 5.0, 5.0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(facts::latency_steps(table(c.ns)), c.steps);
    }
}

TEST(LatencySteps, TheFirstThreeStepsAreL1dL2AndL3) {
    const facts::MeasuredLevels none = facts::measured_levels({});
    const facts::MeasuredLevels two = facts::measured_levels({32 * kib, 512 * kib});
    const facts::MeasuredLevels four =
        facts::measured_levels({32 * kib, 512 * kib, 8192 * kib, 65536 * kib});
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(none.bytes[k], 0);
    }
    EXPECT_EQ(two.bytes[0], 32 * kib);
    EXPECT_EQ(two.bytes[1], 512 * kib);
    EXPECT_EQ(two.bytes[2], 0);
    EXPECT_EQ(four.bytes[2], 8192 * kib);
}

TEST(MeasuredLatencies, EveryPowerOfTwoTimedOnce) {
    const auto t = facts::measured_latencies(4 * kib, 256 * kib, 64);
    ASSERT_EQ(t.size(), 7u);
    for (std::size_t k = 0; k < t.size(); ++k) {
        EXPECT_EQ(t[k].bytes, (4 * kib) << k);
        EXPECT_GT(t[k].ns, 0.0);
    }
    EXPECT_TRUE(facts::measured_latencies(0, 256 * kib, 64).empty());
    EXPECT_TRUE(facts::measured_latencies(4 * kib, 256 * kib, 12).empty());
}

}  // namespace
