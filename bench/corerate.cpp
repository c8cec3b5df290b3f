// What a cycle is here: the core's real rate, measured with the platform's chain of
// dependent additions (blocks of GROUNDWORK_CHAIN_BLOCK per loop iteration, one a cycle),
// against the nominal rate of cpuinfo that the toolkit's cycles are counted in, and against
// the time-stamp counter. Beside it, a chain of one addition per loop iteration, whose loop
// counter, compare and branch share the front end with the addition: where the front end is
// shared (a busy sibling thread), that one runs slower than the core.
//
//   corerate [--rounds N] [--smoke]
//
// Each round runs the chain several times and keeps its fastest run: the core's rate is
// what it does when nothing else slows it (a busy sibling thread or an interrupt only ever
// makes a run slower).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clock.h"
#include "clock_rounds.h"
#include "elemcost_kernels.h"
#include "rates.h"
#include "tsc.h"

namespace {

using groundwork::platform::seconds_of;

volatile unsigned long single_sink;

// One addition per loop iteration, kept in the chain by an empty asm statement.
void single_chain(long n) {
    unsigned long x = 0, y = 3;
    asm volatile("" : "+r"(y));
    for (long i = 0; i < n; ++i) {
        x += y;
        asm volatile("" : "+r"(x));
    }
    single_sink = x;
}

// Additions per second of the thread's CPU time, the fastest of `runs`.
double fastest_mhz(void (*chain)(long), long adds, int runs) {
    double best = 0.0;
    for (int r = 0; r < runs; ++r) {
        const double cpu0 = seconds_of(CLOCK_THREAD_CPUTIME_ID);
        chain(adds);
        const double mhz =
            static_cast<double>(adds) / (seconds_of(CLOCK_THREAD_CPUTIME_ID) - cpu0) / 1e6;
        best = mhz > best ? mhz : best;
    }
    return best;
}

struct Run {
    double cpu_mhz, wall_mhz, tsc_mhz, toolkit_per_add;
};

Run chain_run(long adds) {
    start_counter();
    double wall0 = seconds_of(CLOCK_MONOTONIC), cpu0 = seconds_of(CLOCK_THREAD_CPUTIME_ID);
    uint64_t tsc0 = read_tsc_ordered();
    add_chain(adds);
    uint64_t tsc1 = read_tsc_ordered();
    double cpu1 = seconds_of(CLOCK_THREAD_CPUTIME_ID), wall1 = seconds_of(CLOCK_MONOTONIC);
    double cycles = get_counter();
    double n = static_cast<double>(adds);
    return {n / (cpu1 - cpu0) / 1e6, n / (wall1 - wall0) / 1e6,
            static_cast<double>(tsc1 - tsc0) / (wall1 - wall0) / 1e6, cycles / n};
}

}  // namespace

int main(int argc, char **argv) {
    Options options = read_options(argc, argv);
    if (!options.ok)
        return 2;
    int rounds = options.rounds, runs = options.smoke ? 2 : 5;
    long adds = options.smoke ? 2000000 : 50000000;
    gverbose = 0;
    double nominal = mhz(0);
    std::vector<double> cpu, wall, tsc, per_add, single;
    for (int round = 0; round < rounds; ++round) {
        Run best{};
        for (int r = 0; r < runs; ++r) {
            Run run = chain_run(adds);
            if (run.cpu_mhz > best.cpu_mhz)
                best = run;
        }
        cpu.push_back(best.cpu_mhz);
        wall.push_back(best.wall_mhz);
        tsc.push_back(best.tsc_mhz);
        per_add.push_back(best.toolkit_per_add);
        single.push_back(fastest_mhz(single_chain, adds, runs));
    }
    std::printf(
        "a chain of %ld dependent additions (one per core cycle, %d per loop iteration), "
        "fastest of %d runs in each of %d rounds; medians and spreads over the rounds (cv)\n",
        adds, GROUNDWORK_CHAIN_BLOCK, runs, rounds);
    std::printf("%-44s %10s %7s %10s\n", "what", "MHz", "cv", "÷ nominal");
    auto row = [&](const char *what, const std::vector<double> &v) {
        Spread s = spread_of(v);
        std::printf("%-44s %10.0f %6.1f%% %10.3f\n", what, s.median, 100 * s.cv,
                    s.median / nominal);
    };
    std::printf("%-44s %10.0f %7s %10.3f\n", "nominal rate (cpuinfo, the toolkit's)", nominal, "",
                1.0);
    row("core rate (additions per thread CPU second)", cpu);
    row("core rate (additions per wall second)", wall);
    row("time-stamp counter (ticks per wall second)", tsc);
    row("one addition per loop iteration (CPU second)", single);
    Spread p = spread_of(per_add);
    std::printf("%-44s %10.4f %6.1f%%\n", "toolkit cycles per addition (= core cycle)", p.median,
                100 * p.cv);
    return 0;
}
