// What a cycle is here: the core's real rate as the platform measures it (the rate
// machinefacts prints), against a reference that shares nothing with it but the idea: a
// chain of dependent additions of its own (16 per loop iteration), timed by another clock
// (the thread's CPU time), both the fastest of many runs far shorter than a timer tick, taken
// in turns within each round so that both see the same core. Beside them, the nominal rate of
// cpuinfo that the toolkit's cycles are counted in, the time-stamp counter, the fastest of a
// few long runs (which carry the interrupts of every tick they span), and a chain of one
// addition per loop iteration, whose loop counter, compare and branch share the front end
// with the addition: where the front end is shared (a busy sibling thread), that one runs
// slower than the core.
//
//   corerate [--rounds N] [--smoke]
#include <time.h>

#include <algorithm>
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

// The reference's runs: half a millisecond at 3 GHz, so that the cost of reading the thread's
// CPU clock (a system call in some guests, about a microsecond) stays near 0.2 %.
constexpr long reference_additions = 1600000;
// The platform and the reference take turns this many times a round, each with its share of
// its runs: a core whose clock moves between two turns moves for both.
constexpr int turns = 20;
// The agreement the platform's rate must reach with the reference's, in every round.
constexpr double agreement = 0.02;

volatile unsigned long reference_sink;

// The reference chain: 16 additions per iteration, in instructions of its own.
void reference_chain(long n) {
    unsigned long x = 0, y = 3;
    asm volatile("" : "+r"(y));
    for (long i = 0; i < n / 16; ++i) {
        asm volatile(".rept 16\n\tadd %1, %0\n\t.endr" : "+r"(x) : "r"(y));
    }
    reference_sink = x;
}

// One addition per loop iteration, kept in the chain by an empty asm statement.
void single_chain(long n) {
    unsigned long x = 0, y = 3;
    asm volatile("" : "+r"(y));
    for (long i = 0; i < n; ++i) {
        x += y;
        asm volatile("" : "+r"(x));
    }
    reference_sink = x;
}

// Additions per second of the thread's CPU time, the fastest of `runs`.
double fastest_mhz(void (*chain)(long), long adds, int runs) {
    double best = 0.0;
    for (int r = 0; r < runs; ++r) {
        const double cpu0 = seconds_of(CLOCK_THREAD_CPUTIME_ID);
        chain(adds);
        const double mhz =
            static_cast<double>(adds) / (seconds_of(CLOCK_THREAD_CPUTIME_ID) - cpu0) / 1e6;
        best = std::max(best, mhz);
    }
    return best;
}

// Time-stamp counter ticks per wall second, and toolkit cycles per addition (a toolkit cycle
// is a nanosecond of thread CPU time at the nominal rate), over one short run of the chain.
struct CounterRun {
    double tsc_mhz, toolkit_per_add;
};

CounterRun counter_run(long adds) {
    start_counter();
    const double wall0 = seconds_of(CLOCK_MONOTONIC);
    const uint64_t tsc0 = read_tsc_ordered();
    add_chain(adds);
    const uint64_t tsc1 = read_tsc_ordered();
    const double wall1 = seconds_of(CLOCK_MONOTONIC);
    const double cycles = get_counter();
    return {static_cast<double>(tsc1 - tsc0) / (wall1 - wall0) / 1e6,
            cycles / static_cast<double>(adds)};
}

}  // namespace

int main(int argc, char **argv) {
    Options options = read_options(argc, argv);
    if (!options.ok)
        return 2;
    namespace platform = groundwork::platform;
    const int rounds = options.smoke ? 2 : options.rounds;
    const int platform_runs = options.smoke ? turns : platform::core_runs;
    const int reference_runs = options.smoke ? turns : 200;
    const int long_runs = 5;
    const long long_adds = options.smoke ? 2000000 : 50000000;
    gverbose = 0;
    const double nominal = mhz(0);
    std::vector<double> core, reference, agree, long_cpu, tsc, per_add, single;
    for (int round = 0; round < rounds; ++round) {
        double p = 0.0, ref = 0.0;
        for (int turn = 0; turn < turns; ++turn) {
            p = std::max(
                p, platform::measured_core_rate(platform::core_run_additions, platform_runs / turns)
                       .mhz);
            ref = std::max(
                ref, fastest_mhz(reference_chain, reference_additions, reference_runs / turns));
        }
        core.push_back(p);
        reference.push_back(ref);
        agree.push_back(p / ref);
        long_cpu.push_back(fastest_mhz(add_chain, long_adds, long_runs));
        CounterRun best{0.0, 1e300};
        for (int r = 0; r < reference_runs / turns; ++r) {
            const CounterRun run = counter_run(reference_additions);
            best = {std::max(best.tsc_mhz, run.tsc_mhz),
                    std::min(best.toolkit_per_add, run.toolkit_per_add)};
        }
        tsc.push_back(best.tsc_mhz);
        per_add.push_back(best.toolkit_per_add);
        single.push_back(fastest_mhz(single_chain, reference_additions, reference_runs / turns));
    }
    std::printf(
        "the platform's core rate (machinefacts'): the fastest of %d runs of %ld dependent "
        "additions (%d per loop iteration) by CLOCK_MONOTONIC; the reference: the fastest of %d "
        "runs of %ld additions (16 per iteration) by the thread's CPU time; the two in %d turns "
        "a round; medians and spreads over %d rounds (cv)\n",
        platform_runs, platform::core_run_additions, GROUNDWORK_CHAIN_BLOCK, reference_runs,
        reference_additions, turns, rounds);
    std::printf("%-48s %10s %7s %10s\n", "what", "MHz", "cv", "÷ nominal");
    auto row = [&](const char *what, const std::vector<double> &v) {
        Spread s = spread_of(v);
        std::printf("%-48s %10.0f %6.1f%% %10.3f\n", what, s.median, 100 * s.cv,
                    s.median / nominal);
    };
    std::printf("%-48s %10.0f %7s %10.3f\n", "nominal rate (cpuinfo, the toolkit's)", nominal, "",
                1.0);
    row("core rate, the platform's (machinefacts')", core);
    row("core rate, the reference chain", reference);
    row("time-stamp counter (ticks per wall second)", tsc);
    char long_label[64];
    std::snprintf(long_label, sizeof long_label, "fastest of %d runs of %ld (CPU second)",
                  long_runs, long_adds);
    row(long_label, long_cpu);
    row("one addition per loop iteration (CPU second)", single);
    Spread p = spread_of(per_add);
    std::printf("%-48s %10.4f %6.1f%%\n", "toolkit cycles per addition (= core cycle)", p.median,
                100 * p.cv);
    const Spread a = spread_of(agree);
    const bool within = a.min >= 1.0 - agreement && a.max <= 1.0 + agreement;
    std::printf(
        "platform ÷ reference: median %.4f, %.4f to %.4f over the rounds: %swithin %.0f %% "
        "in every round\n",
        a.median, a.min, a.max, within ? "" : "NOT ", 100 * agreement);
    return 0;
}
