// The measured rates are the machine's and never timed here: only that each measurement
// gives a finite positive rate of a real processor, however busy the machine.
#include "rates.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

namespace platform = groundwork::platform;

TEST(MeasuredRates, AreFinitePositiveRates) {
    const double tsc = platform::measured_tsc_mhz(5.0);
    EXPECT_TRUE(std::isfinite(tsc));
    EXPECT_GT(tsc, 0.0);
    const double core = platform::measured_core_mhz(1000000, 2);
    EXPECT_TRUE(std::isfinite(core));
    EXPECT_GT(core, 0.0);
}

TEST(MeasuredRates, NoRunsOrNoAdditionsMeasureNothing) {
    EXPECT_EQ(platform::measured_core_mhz(1000000, 0), 0.0);
    EXPECT_EQ(platform::measured_core_mhz(0, 3), 0.0);
}

}  // namespace
