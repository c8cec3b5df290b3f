// The rates measured now, rather than read from a file: the time-stamp counter's against
// the monotonic clock, and the core's own from a chain of dependent additions. Both are
// what the machine did during the measurement; on a shared host the core's wanders.
#pragma once

#include <time.h>

namespace groundwork::platform {

// The clock's reading in seconds.
double seconds_of(clockid_t id);

// Time-stamp counter ticks per microsecond of CLOCK_MONOTONIC, counted over at least
// `milliseconds` of busy waiting (a sleeping core may run its counter no differently, but
// a busy one leaves no doubt).
double measured_tsc_mhz(double milliseconds);

// The core's rate: `additions` dependent additions, one per core cycle, per second of the
// thread's CPU time, in `runs` runs. The fastest run is the rate (anything else on the
// core only ever slows a run down); how far the median run fell behind it says how much
// the measurement was disturbed.
struct core_rate {
    double mhz = 0.0;         // the fastest run; 0 when nothing was measured
    double median_mhz = 0.0;  // the median run
};
core_rate measured_core_rate(long additions, int runs);

}  // namespace groundwork::platform

// The additions of the chain come in blocks of this many per loop iteration, so that the
// loop's own counter, compare and branch cost next to nothing beside them: even with half
// of the core's front end taken by a busy sibling thread, the chain still gets the one
// addition a cycle it needs.
#define GROUNDWORK_CHAIN_BLOCK 32

// `n` additions, each depending on the one before: one core cycle each. A C name, so that
// the timing library's measurers take it as the function they time.
extern "C" void add_chain(long n);
