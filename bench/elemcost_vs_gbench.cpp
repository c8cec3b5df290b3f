// find_elemcost against Google Benchmark on three kernels of known shape, in one unit:
// cycles at the nominal rate that the clock library reads from cpuinfo. Rounds
// alternate the tools on each kernel, so that both meet the same load.
//
//   elemcost_vs_gbench [--rounds N] [--smoke]
//
// Google Benchmark times each kernel at the smallest and the largest count that
// find_elemcost uses (300 and 1000), at its default minimum time, and its cost per element
// is the difference over the difference of the counts: the same quantity as the slope,
// free of the fixed cost of a call. Both tools read CPU time (Google Benchmark the
// process's, elemcost the thread's), so time the benchmark spends descheduled counts for
// neither.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bestofk.h"
#include "clock.h"
#include "clock_rounds.h"
#include "elemcost.h"
#include "elemcost_kernels.h"

namespace {

struct Kernel {
    const char *name;
    measured_fun_t f;
};
const Kernel kernels[] = {
    {"add chain", add_chain}, {"array sum", array_sum}, {"strided sum", strided_sum}};

constexpr long largest = kernel_max_count, smallest = largest * 3 / 10;

double wall_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keeps the CPU time per iteration of each run, in nanoseconds, in the order run.
class Collect : public benchmark::BenchmarkReporter {
  public:
    std::vector<double> ns;
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            ns.push_back(r.error_occurred ? NAN : r.GetAdjustedCPUTime());
    }
};

// Cycles per element by Google Benchmark.
double gbench_per_element(measured_fun_t f) {
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("kernel",
                                 [f](benchmark::State &state) {
                                     long n = state.range(0);
                                     for (auto _ : state)
                                         f(n);
                                 })
        ->Arg(smallest)
        ->Arg(largest);
    Collect runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    if (runs.ns.size() != 2)
        return NAN;
    return (runs.ns[1] - runs.ns[0]) / static_cast<double>(largest - smallest) * cpu_ghz;
}

struct Series {
    std::vector<double> elemcost, gbench, elemcost_wall, gbench_wall;
};

void print_row(const char *name, const Series &s) {
    Spread e = spread_of(s.elemcost), g = spread_of(s.gbench);
    Spread r = spread_of(ratios(s.elemcost, s.gbench));
    Spread ew = spread_of(s.elemcost_wall), gw = spread_of(s.gbench_wall);
    std::printf("%-12s %9.4f %9.4f %7.3f %5.3f-%5.3f %7.1f%% %7.1f%% %9.1f ms %8.0f ms %8.4f\n",
                name, e.median, g.median, r.median, r.min, r.max, 100 * e.cv, 100 * g.cv,
                1e3 * ew.median, 1e3 * gw.median, ew.median / gw.median);
}

}  // namespace

int main(int argc, char **argv) {
    Options options = read_options(argc, argv);
    if (!options.ok)
        return 2;
    int rounds = options.rounds;
    bool smoke = options.smoke;
    // Google Benchmark's own options: quiet, and in the smoke run a short minimum time.
    std::vector<std::string> gb_args = {argv[0], "--benchmark_format=console"};
    if (smoke)
        gb_args.push_back("--benchmark_min_time=0.01");
    std::vector<char *> gb_argv;
    for (auto &a : gb_args)
        gb_argv.push_back(a.data());
    int gb_argc = static_cast<int>(gb_argv.size());
    benchmark::Initialize(&gb_argc, gb_argv.data());

    gverbose = 0;
    double nominal = mhz(0);
    const long long_count = smoke ? 10000 : 100000;

    Series series[std::size(kernels)];
    std::vector<double> empty_sample, long_elemcost;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < std::size(kernels); ++k) {
            Series &s = series[k];
            double t0 = wall_seconds();
            s.elemcost.push_back(find_elemcost(kernels[k].f, largest));
            double t1 = wall_seconds();
            s.gbench.push_back(gbench_per_element(kernels[k].f));
            double t2 = wall_seconds();
            s.elemcost_wall.push_back(t1 - t0);
            s.gbench_wall.push_back(t2 - t1);
        }
        // Where elemcost's spread comes from: every sample holds the clock's own cost (an
        // empty call's sample), and the spread falls once the counts make it small.
        empty_sample.push_back(bestofk(add_chain, 0));
        long_elemcost.push_back(find_elemcost(add_chain, long_count));
    }

    std::printf(
        "cycles per element at the nominal rate of %.0f MHz; %d rounds; medians, the "
        "ratio's range and each tool's spread over the rounds (cv)\n",
        nominal, rounds);
    std::printf("%-12s %9s %9s %7s %11s %8s %8s %12s %11s %8s\n", "kernel", "elemcost", "gbench",
                "ratio", "ratio range", "cv elem", "cv gb", "wall elem", "wall gb", "wall ratio");
    for (size_t k = 0; k < std::size(kernels); ++k)
        print_row(kernels[k].name, series[k]);

    Spread empty = spread_of(empty_sample);
    Spread chain = spread_of(series[0].gbench);
    Spread at1000 = spread_of(series[0].elemcost), at_long = spread_of(long_elemcost);
    std::printf("\nwhere elemcost's spread comes from (add chain)\n");
    std::printf("%-44s %10.0f cycles (%.0f ns)\n", "clock's own share of every sample",
                empty.median, empty.median / cpu_ghz);
    std::printf("%-44s %10.0f to %.0f cycles\n", "the kernel's share at 300 to 1000 elements",
                chain.median * smallest, chain.median * largest);
    std::printf("%-44s %10.4f cycles/element, cv %.1f%%\n", "elemcost, counts 300 to 1000",
                at1000.median, 100 * at1000.cv);
    char label[64];
    std::snprintf(label, sizeof label, "elemcost, counts %ld to %ld", long_count * 3 / 10,
                  long_count);
    std::printf("%-44s %10.4f cycles/element, cv %.1f%%\n", label, at_long.median,
                100 * at_long.cv);
    return 0;
}
