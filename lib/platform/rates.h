// The rates measured now, rather than read from a file: the time-stamp counter's against
// the monotonic clock, and the core's own from a chain of dependent additions. Both are
// what the machine did during the measurement; on a shared host the core's wanders.
#pragma once

namespace groundwork::platform {

// Time-stamp counter ticks per microsecond of CLOCK_MONOTONIC, counted over at least
// `milliseconds` of busy waiting (a sleeping core may run its counter no differently, but
// a busy one leaves no doubt).
double measured_tsc_mhz(double milliseconds);

// The core's rate in MHz: `additions` dependent additions, one per core cycle, per second
// of the thread's CPU time, the fastest of `runs` runs (anything else on the core only ever
// slows a run down).
double measured_core_mhz(long additions, int runs);

}  // namespace groundwork::platform

// One addition per step, each depending on the one before: one core cycle a step. A C name,
// so that the timing library's measurers take it as the function they time.
extern "C" void add_chain(long n);
