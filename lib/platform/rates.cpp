#include "rates.h"

#include <time.h>

#include <cstdint>

#include "tsc.h"

namespace groundwork::platform {

namespace {

double seconds_of(clockid_t id) {
    timespec t;
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

volatile unsigned long chain_sink;

}  // namespace

double measured_tsc_mhz(double milliseconds) {
    const double t0 = seconds_of(CLOCK_MONOTONIC);
    const std::uint64_t c0 = read_tsc_ordered();
    double t1 = t0;
    while ((t1 - t0) * 1e3 < milliseconds) {
        t1 = seconds_of(CLOCK_MONOTONIC);
    }
    const std::uint64_t c1 = read_tsc_ordered();
    return static_cast<double>(c1 - c0) / ((t1 - t0) * 1e6);
}

double measured_core_mhz(long additions, int runs) {
    double best = 0.0;
    for (int r = 0; r < runs; ++r) {
        const double t0 = seconds_of(CLOCK_THREAD_CPUTIME_ID);
        add_chain(additions);
        const double t = seconds_of(CLOCK_THREAD_CPUTIME_ID) - t0;
        if (t > 0.0 && static_cast<double>(additions) / t / 1e6 > best) {
            best = static_cast<double>(additions) / t / 1e6;
        }
    }
    return best;
}

}  // namespace groundwork::platform

// The empty asm statements keep each addition in a register chain of its own: the compiler
// can neither fold the loop into a multiplication nor split the sum.
extern "C" void add_chain(long n) {
    unsigned long x = 0, y = 3;
    asm volatile("" : "+r"(y));
    for (long i = 0; i < n; ++i) {
        x += y;
        asm volatile("" : "+r"(x));
    }
    groundwork::platform::chain_sink = x;
}
