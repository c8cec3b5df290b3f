#include "repetition_header.h"

#include <cstdio>

#include "test_table.h"

namespace tidewell {

void print_repetition_header(const memparm &master, const Run &run, int repetition) {
    // In floating point: a working set of 2^28 elements or more has more bytes than an int.
    const double kib = master.mxsize * 8.0 / 1024;
    const Test &test = tests[master.mode];
    // A test that walks lines has its line where the others have -s.
    std::printf(test.heading, repetition, kib,
                test.rows == Rows::strides ? master.mxstrds : run.line_bytes);
    if (master.nProc == 1) {
        std::printf("                  Starting 1 process...\n                  Test running...\n");
    } else {
        std::printf(
            "                  Starting %d processes...\n                  Tests running...\n",
            master.nProc);
    }
}

}  // namespace tidewell
