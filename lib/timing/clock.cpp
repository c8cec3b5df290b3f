/*
 * Turns the thread's CPU time into estimated cycles. The clock rate in GHz is read once from a
 * cpuinfo file into cpu_ghz. start_counter then records the thread's CPU time in last_time, and
 * get_counter multiplies the nanoseconds since then by cpu_ghz. A get_counter result means
 * something only after a start_counter, which also reads the rate the first time it runs.
 */
#include "clock.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "clock_internal.h"
#include "cpuinfo.h"
#include "die.h"

extern "C" {
double cpu_ghz = 0.0;
int gverbose = 1;
struct timespec last_time = {0, 0};
}

namespace {

double fall_back_to_nanoseconds() {
    std::fputs(groundwork::platform::no_rate_message, stderr);
    // At 1 GHz each counted cycle is one nanosecond, and 1000 is that rate in MHz.
    cpu_ghz = 1.0;
    return 1000.0;
}

timespec thread_time() {
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        groundwork::die(1, "Couldn't get time\n");
    return now;
}

}  // namespace

namespace groundwork::timing {

double core_mhz_from(const char *path, int verbose) {
    cpu_ghz = groundwork::platform::first_line_mhz(path) / 1000.0;
    if (cpu_ghz == 0.0)
        return fall_back_to_nanoseconds();
    if (verbose != 0)
        std::printf("Processor Clock Rate ~= %.4f GHz (extracted from file)\n", cpu_ghz);
    return 1000.0 * cpu_ghz;
}

}  // namespace groundwork::timing

extern "C" double core_mhz(int verbose) {
    return groundwork::timing::core_mhz_from(groundwork::platform::cpuinfo_path, verbose);
}

extern "C" double mhz(int verbose) {
    return core_mhz(verbose);
}

extern "C" void start_counter(void) {
    // Read the rate before taking the start time, so the file is never part of a sample.
    if (cpu_ghz == 0.0)
        mhz(gverbose);
    last_time = thread_time();
}

extern "C" double get_counter(void) {
    timespec now = thread_time();
    int64_t seconds = int64_t{now.tv_sec} - int64_t{last_time.tv_sec};
    int64_t nanoseconds = int64_t{now.tv_nsec} - int64_t{last_time.tv_nsec};
    // Example: from 1 s 100 ns to 2 s 50 ns, seconds is 1 and nanoseconds is -50, so 999999950 ns;
    // at 2.5 GHz that is 2499999875 cycles.
    return (static_cast<double>(seconds) * 1e9 + static_cast<double>(nanoseconds)) * cpu_ghz;
}
