// The measured rates are the machine's and never timed here: only that each measurement
// gives the rate of a real processor, within a band around the nominal rate wide enough for
// any clock policy and narrow enough to catch a unit slip (kHz for MHz is 1000 times off).
#include "rates.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "cpuinfo_cases.h"

namespace {

namespace platform = groundwork::platform;

TEST(MeasuredRates, AreFinitePositiveRates) {
    const double tsc = platform::measured_tsc_mhz(5.0);
    EXPECT_TRUE(std::isfinite(tsc));
    EXPECT_GT(tsc, 0.0);
    const platform::core_rate core = platform::measured_core_rate(1000000, 3);
    EXPECT_TRUE(std::isfinite(core.mhz));
    EXPECT_GT(core.mhz, 0.0);
    EXPECT_GT(core.median_mhz, 0.0);
    EXPECT_LE(core.median_mhz, core.mhz);
    EXPECT_EQ(core.runs, 3);
    EXPECT_GE(core.near_runs, 1);
    EXPECT_LE(core.near_runs, 3);
}

// The runs' summary: the fastest, the median, and how many came within 1 % of the fastest
// (the fastest itself among them); runs in any order.
TEST(MeasuredRates, TheRunsSayTheFastestAndHowOftenItWasNearlyReached) {
    struct Case {
        const char *name;
        std::vector<double> runs;
        platform::core_rate summary;
    };
    const Case cases[] = {
        {"none", {}, {0.0, 0.0, 0, 0}},
        {"one", {3000.0}, {3000.0, 3000.0, 1, 1}},
        {"a steady core, one run hit by an interrupt",
         {3240.0, 3243.8, 2900.0, 3230.0, 3212.0},
         {3243.8, 3230.0, 5, 4}},
        // 1 % below 3000 is 2970: at the edge counts, below it does not.
        {"the edge", {2970.0, 3000.0, 2969.9}, {3000.0, 2970.0, 3, 2}},
        {"a moving clock", {1000.0, 2000.0, 3000.0, 2500.0}, {3000.0, 2500.0, 4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::core_rate r = platform::summarised_runs(c.runs);
        EXPECT_EQ(r.mhz, c.summary.mhz);
        EXPECT_EQ(r.median_mhz, c.summary.median_mhz);
        EXPECT_EQ(r.runs, c.summary.runs);
        EXPECT_EQ(r.near_runs, c.summary.near_runs);
    }
}

TEST(MeasuredRates, LieWithinABandAroundTheNominalRate) {
    SKIP_WITHOUT_MACHINE_RATE();
    const double nominal = machine_mhz();
    for (const auto &[what, mhz] :
         {std::pair{"counter", platform::measured_tsc_mhz(20.0)},
          std::pair{"core", platform::measured_core_rate(4000000, 5).mhz}}) {
        SCOPED_TRACE(what);
        EXPECT_GT(mhz, 0.2 * nominal);
        EXPECT_LT(mhz, 5.0 * nominal);
    }
}

TEST(MeasuredRates, NoRunsOrNoAdditionsMeasureNothing) {
    EXPECT_EQ(platform::measured_core_rate(1000000, 0).mhz, 0.0);
    EXPECT_EQ(platform::measured_core_rate(0, 3).mhz, 0.0);
}

}  // namespace
