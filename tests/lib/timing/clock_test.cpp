/*
 * Tests the clock-rate reader and the cycle counter. core_mhz_from is run on each cpuinfo fixture
 * with standard output and error captured, checking the rate it returns, the global cpu_ghz it
 * sets and the message it prints. The tests reset cpu_ghz and gverbose before calling
 * start_counter, since they expect it to read the rate only while cpu_ghz is zero. get_counter is
 * checked against thread CPU time spun out with clock_gettime, and with cpu_ghz at 1.0 its cycles
 * are nanoseconds.
 */
#include "clock.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "capture.h"
#include "clock_internal.h"
#include "cpuinfo_cases.h"

namespace {

// Expected on standard error for every fixture without a usable rate; the reader then returns 1000
// MHz and sets cpu_ghz to 1.0.
constexpr char no_rate_message[] = "Can't open /proc/cpuinfo to get clock information\n";

struct Printed {
    double result;
    std::string out, err;
};

// Both captures open before the call and are read after it, so the texts hold only what the call
// printed.
template <typename Call>
Printed printed_by(Call call) {
    support::Capture out(STDOUT_FILENO);
    support::Capture err(STDERR_FILENO);
    double result = call();
    return {result, out.text(), err.text()};
}

// Busy-waits until this thread has used at least the given CPU time. Starting at {0, 900000000}
// and now at {1, 100000000}, the sum is 1000000000 - 800000000 = 200000000 ns.
void spin_for_cpu_time(long nanoseconds) {
    timespec start, now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do {
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) <
             nanoseconds);
}

TEST(CoreMhz, ReadsTheFirstRateOrFallsBackToOneGigahertz) {
    for (const auto &c : cpuinfo_cases) {
        SCOPED_TRACE(c.fixture);
        Printed p = printed_by(
            [&] { return groundwork::timing::core_mhz_from(fixture_path(c.fixture).c_str(), 1); });
        if (c.mhz != 0.0) {
            EXPECT_DOUBLE_EQ(p.result, c.mhz);
            EXPECT_DOUBLE_EQ(cpu_ghz, c.mhz / 1000.0);
            char line[100];
            // The expected line is in GHz: 2400 MHz prints as 2.4000.
            std::snprintf(line, sizeof line,
                          "Processor Clock Rate ~= %.4f GHz (extracted from file)\n", c.mhz / 1000);
            EXPECT_EQ(p.out, line);
            EXPECT_EQ(p.err, "");
        } else {
            EXPECT_EQ(p.result, 1000.0);
            EXPECT_EQ(cpu_ghz, 1.0);
            EXPECT_EQ(p.out, "");
            EXPECT_EQ(p.err, no_rate_message);
        }
    }
}

TEST(CoreMhz, PrintsTheRateWithFourDecimals) {
    Printed p = printed_by([] {
        return groundwork::timing::core_mhz_from(fixture_path("cpuinfo-two-cpus").c_str(), 1);
    });
    EXPECT_EQ(p.out, "Processor Clock Rate ~= 2.4000 GHz (extracted from file)\n");
}

TEST(CoreMhz, QuietWithoutVerbosity) {
    Printed p = printed_by([] {
        return groundwork::timing::core_mhz_from(fixture_path("cpuinfo-two-cpus").c_str(), 0);
    });
    EXPECT_DOUBLE_EQ(p.result, 2400.0);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

TEST(CoreMhz, ReadsThisMachinesCpuinfo) {
    SKIP_WITHOUT_MACHINE_RATE();
    double expected = machine_mhz();
    Printed p = printed_by([] { return mhz(0); });
    // The tolerance is relative to the expected rate, so it scales with the machine's clock.
    EXPECT_NEAR(p.result, expected, 1e-9 * expected);
    EXPECT_NEAR(cpu_ghz, expected / 1000.0, 1e-12 * expected);
    EXPECT_DOUBLE_EQ(core_mhz(0), p.result);
}

TEST(StartCounter, ReadsTheRateOnceWithTheGlobalVerbosity) {
    SKIP_WITHOUT_MACHINE_RATE();
    // A zero rate makes start_counter read the file again, so the verbosity under test decides
    // what is printed.
    cpu_ghz = 0.0;
    gverbose = 0;
    Printed quiet = printed_by([] {
        start_counter();
        return cpu_ghz;
    });
    EXPECT_GT(quiet.result, 0.0);
    EXPECT_EQ(quiet.out, "");

    cpu_ghz = 0.0;
    gverbose = 1;
    Printed loud = printed_by([] {
        start_counter();
        start_counter();  // the rate is known now: nothing more is printed
        return cpu_ghz;
    });
    EXPECT_TRUE(std::regex_match(
        loud.out,
        std::regex(R"(Processor Clock Rate ~= \d+\.\d{4} GHz \(extracted from file\)\n)")))
        << loud.out;
}

TEST(GetCounter, IsZeroWhileTheRateIsUnread) {
    cpu_ghz = 0.0;
    // With the rate zero, even 1 ms of CPU time must read as 0 cycles.
    spin_for_cpu_time(1000000);
    EXPECT_EQ(get_counter(), 0.0);
}

TEST(GetCounter, CountsFromTheSameStartUntilRestarted) {
    cpu_ghz = 1.0;  // cycles are then nanoseconds
    start_counter();
    spin_for_cpu_time(2000000);
    double first = get_counter();
    spin_for_cpu_time(2000000);
    double second = get_counter();
    EXPECT_GE(first, 2e6);
    EXPECT_GE(second, first + 2e6);
    start_counter();
    // Restarting moves the start forward, so a reading straight after it is below the earlier one
    // of at least 2 ms.
    EXPECT_LT(get_counter(), first);
}

TEST(GetCounter, CountsOnlyTheTimeTheThreadRuns) {
    cpu_ghz = 1.0;
    start_counter();
    const timespec pause{0, 300000000};
    nanosleep(&pause, nullptr);
    // A sleeping thread uses a few microseconds of processor time, not 300 ms.
    EXPECT_LT(get_counter(), 30e6);
}

TEST(GetCounter, ScalesNanosecondsByTheRate) {
    cpu_ghz = 1000.0;  // a thousand cycles per nanosecond: the reading dwarfs any noise
    start_counter();
    spin_for_cpu_time(1000000);
    // 1 ms is 1e6 ns, times 1000 cycles per nanosecond gives 1e9.
    EXPECT_GE(get_counter(), 1e9);
}

}  // namespace
