// The measured rates are the machine's and never timed here: only that each measurement
// gives the rate of a real processor, within a band around the nominal rate wide enough for
// any clock policy and narrow enough to catch a unit slip (kHz for MHz is 1000 times off).
#include "rates.h"

#include <cmath>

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
