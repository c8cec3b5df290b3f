#include "repetition_header.h"

#include <cstdio>

#include "bandwidth_tests.h"

namespace tidewell {

void print_repetition_header(const memparm &master, int repetition) {
    // In floating point: a working set of 2^28 elements or more has more bytes than an int.
    std::printf(tests[master.mode].header, repetition, master.mxsize * 8.0 / 1024, master.mxstrds);
    if (master.nProc == 1) {
        std::printf("                  Starting 1 process...\n                  Test running...\n");
    } else {
        std::printf(
            "                  Starting %d processes...\n                  Tests running...\n",
            master.nProc);
    }
}

}  // namespace tidewell
