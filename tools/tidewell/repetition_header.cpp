#include "repetition_header.h"

#include <cstdio>

#include "bandwidth_tests.h"
#include "latency_run.h"

namespace tidewell {

void print_repetition_header(const memparm &master, int repetition) {
    // In floating point: a working set of 2^28 elements or more has more bytes than an int.
    const double kib = master.mxsize * 8.0 / 1024;
    if (latency::is_latency(master.mode)) {
        // The random and paged chases visit lines: their line is what -s is to the others.
        const int detail =
            master.mode == latency::first_test + 2 ? master.mxstrds : latency::line_bytes();
        std::printf(latency::test_of(master.mode).header, repetition, kib, detail);
    } else {
        std::printf(tests[master.mode].header, repetition, kib, master.mxstrds);
    }
    if (master.nProc == 1) {
        std::printf("                  Starting 1 process...\n                  Test running...\n");
    } else {
        std::printf(
            "                  Starting %d processes...\n                  Tests running...\n",
            master.nProc);
    }
}

}  // namespace tidewell
