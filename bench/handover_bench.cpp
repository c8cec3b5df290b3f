// tidewell's hand-over measured as the tool will measure it, for the benchmark against the
// reference (bench/handover-vs-reference.sh): the library's own pairs, with the counter's
// rate measured once per run as the tool's driver determines it once.
//
//   handover_bench [-s samples]                 the processors the library would pair
//   handover_bench [-s samples] FROM TO [FROM TO]...
//
// Output: one line per pair, FROM TO and the one-way nanoseconds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "handover.h"
#include "rates.h"

int main(int argc, char **argv) {
    tidewell::handover::Settings settings;
    int opt;
    while ((opt = getopt(argc, argv, "s:")) != -1) {
        if (opt != 's' || (settings.samples = std::atoi(optarg)) < 1) {
            std::fprintf(stderr, "usage: handover_bench [-s samples] [FROM TO]...\n");
            return 2;
        }
    }
    if ((argc - optind) % 2 != 0) {
        std::fprintf(stderr, "usage: handover_bench [-s samples] [FROM TO]...\n");
        return 2;
    }
    if (optind == argc) {
        for (const int cpu : tidewell::handover::processors()) {
            std::printf("%d\n", cpu);
        }
        return 0;
    }
    settings.tsc_mhz = groundwork::platform::measured_tsc_mhz(20.0);
    for (int k = optind; k < argc; k += 2) {
        const int from = std::atoi(argv[k]);
        const int to = std::atoi(argv[k + 1]);
        const tidewell::handover::Measured m = tidewell::handover::measure_pair(from, to, settings);
        if (!m.ok()) {
            std::fprintf(stderr, "handover_bench: %s\n", m.failure.c_str());
            return 1;
        }
        std::printf("%d %d %.2f\n", from, to, m.ns);
        std::fflush(stdout);
    }
    return 0;
}
