// The rates measured now, rather than read from a file: the time-stamp counter's against
// the monotonic clock, and the core's own from a chain of dependent additions. Both are
// what the machine did during the measurement; on a shared host the core's wanders.
#pragma once

#include <time.h>

#include <vector>

namespace groundwork::platform {

// The clock's reading in seconds.
double seconds_of(clockid_t id);

// Time-stamp counter ticks per microsecond of CLOCK_MONOTONIC, counted over at least
// `milliseconds` of busy waiting (a sleeping core may run its counter no differently, but
// a busy one leaves no doubt).
double measured_tsc_mhz(double milliseconds);

// The core's rate: `additions` dependent additions, one per core cycle, per second of
// CLOCK_MONOTONIC, in `runs` runs. The fastest run is the rate: anything else on the core
// (an interrupt, another program, a busy sibling) only ever slows a run down, and runs far
// shorter than a timer tick mostly hold no interrupt at all. A long run would carry its share
// of the tick's interrupt time however often it was repeated, so the defaults are a few
// hundred runs of a fraction of a millisecond.
inline constexpr long core_run_additions = 500000;
inline constexpr int core_runs = 400;
// A run this close to the fastest (a fraction of it) counts as having reached its rate.
inline constexpr double near_fastest = 0.99;

struct core_rate {
    double mhz = 0.0;         // the fastest run; 0 when nothing was measured
    double median_mhz = 0.0;  // the median run
    int runs = 0;             // the runs measured
    // The runs within near_fastest of the fastest: how often the core held that rate. Many
    // say the fastest is the undisturbed core's; few say that its clock moved or that it
    // was shared throughout, and the fastest is only a lower bound.
    int near_runs = 0;
};
core_rate measured_core_rate(long additions = core_run_additions, int runs = core_runs);

// What a set of runs' rates in MHz (in any order) say: the measurement's summary, apart from
// it so that it can be checked on literal runs.
core_rate summarised_runs(std::vector<double> mhz);

}  // namespace groundwork::platform

// The additions of the chain come in blocks of this many per loop iteration, so that the
// loop's own counter, compare and branch cost next to nothing beside them: even with half
// of the core's front end taken by a busy sibling thread, the chain still gets the one
// addition a cycle it needs.
#define GROUNDWORK_CHAIN_BLOCK 32

// `n` additions, each depending on the one before: one core cycle each. A C name, so that
// the timing library's measurers take it as the function they time.
extern "C" void add_chain(long n);
