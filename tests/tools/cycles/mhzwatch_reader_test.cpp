/*
 * Tests the cpuinfo rate reader: get_mhz_from on every fixture in cpuinfo_cases, and get_mhz
 * against machine_mhz on this machine.
 */
#include "mhzwatch_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "capture.h"
#include "cpuinfo_cases.h"

namespace {

TEST(GetMhz, ReadsTheFirstRateOrGivesZero) {
    for (const auto &c : cpuinfo_cases) {
        SCOPED_TRACE(c.fixture);
        support::Capture out(STDOUT_FILENO);
        support::Capture err(STDERR_FILENO);
        EXPECT_EQ(get_mhz_from(fixture_path(c.fixture).c_str()), c.mhz);
        EXPECT_EQ(out.text(), "");
        // A zero result comes with a message naming /proc/cpuinfo whatever path was read; a found
        // rate prints nothing.
        EXPECT_EQ(err.text(),
                  c.mhz != 0.0 ? "" : "Can't open /proc/cpuinfo to get clock information\n");
    }
}

TEST(GetMhz, ReadsThisMachinesCpuinfo) {
    SKIP_WITHOUT_MACHINE_RATE();
    double expected = machine_mhz();
    EXPECT_EQ(get_mhz(), expected);
}

}  // namespace
