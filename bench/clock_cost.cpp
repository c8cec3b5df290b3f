// The clock's own cost: one start_counter/get_counter pair against a pair of rdtsc reads
// and a pair of clock_gettime(CLOCK_MONOTONIC) reads, in nanoseconds and in the toolkit's
// cycles (nominal rate), with what the pair reads for an empty interval: the smallest
// interval worth measuring with it.
//
//   clock_cost [--rounds N] [--smoke]
//
// Each round times a loop of many pairs of each kind by the thread's CPU time (time spent
// descheduled on a busy machine is no cost of the pair), the kinds one after the other, so
// that the ratios (counter pair over the other pair, round by round) compare pairs that
// met the same load.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "clock_rounds.h"
#include "tsc.h"

namespace {

double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

volatile double sink;

// Nanoseconds per pair, over `pairs` pairs.
template <typename Pair>
double ns_per_pair(long pairs, Pair pair) {
    double t0 = cpu_ns();
    for (long i = 0; i < pairs; ++i)
        pair();
    return (cpu_ns() - t0) / static_cast<double>(pairs);
}

}  // namespace

int main(int argc, char **argv) {
    Options options = read_options(argc, argv);
    if (!options.ok)
        return 2;
    long pairs = options.smoke ? 5000 : 200000;
    gverbose = 0;
    double ghz = mhz(0) / 1000.0;
    std::vector<double> counter, tsc, monotonic, empty;
    for (int round = 0; round < options.rounds; ++round) {
        counter.push_back(ns_per_pair(pairs, [] {
            start_counter();
            sink = get_counter();
        }));
        tsc.push_back(ns_per_pair(pairs, [] {
            uint64_t a = read_tsc();
            sink = static_cast<double>(read_tsc() - a);
        }));
        monotonic.push_back(ns_per_pair(pairs, [] {
            timespec a, b;
            clock_gettime(CLOCK_MONOTONIC, &a);
            clock_gettime(CLOCK_MONOTONIC, &b);
            sink = static_cast<double>(b.tv_nsec - a.tv_nsec);
        }));
        // What a pair reads around nothing: its smallest reading in this round.
        double least = 1e300;
        for (long i = 0; i < pairs / 10; ++i) {
            start_counter();
            least = std::min(least, get_counter());
        }
        empty.push_back(least);
    }
    std::printf(
        "one pair of reads, %ld pairs per round, %d rounds; medians and spreads over the "
        "rounds (cv); cycles at the nominal %.0f MHz\n",
        pairs, options.rounds, 1000 * ghz);
    std::printf("%-44s %9s %9s %7s %12s\n", "pair", "ns", "cycles", "cv", "counter/this");
    auto row = [&](const char *what, const std::vector<double> &v) {
        Spread s = spread_of(v);
        Spread r = spread_of(ratios(counter, v));
        std::printf("%-44s %9.1f %9.0f %6.1f%% %12.4f\n", what, s.median, s.median * ghz,
                    100 * s.cv, r.median);
    };
    row("start_counter + get_counter", counter);
    row("rdtsc + rdtsc", tsc);
    row("clock_gettime(CLOCK_MONOTONIC) twice", monotonic);
    Spread e = spread_of(empty);
    std::printf("%-44s %9.1f %9.0f %6.1f%%\n", "get_counter's reading of an empty interval",
                e.median / ghz, e.median, 100 * e.cv);
    return 0;
}
