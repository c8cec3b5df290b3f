// The lines the driver prints before each repetition, captured in-process.
#include "repetition_header.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "run.h"
#include "program.h"

namespace {

struct HeaderCase {
    memparm master;
    int repetition;
    std::vector<std::string> lines;
};

TEST(RepetitionHeader, EveryTestAndProcessCount) {
    const tidewell::Run run = tidewell::settle({});
    // The line the tool believes this machine has.
    const std::string line = std::to_string(run.line_bytes);
    const HeaderCase cases[] = {
        {{.mxstrds = 20, .mxsize = 1 << 20, .nProc = 1, .mode = 0},
         1,
         {"Load Sum (1)    - Working Set: 8192 KByte; Strides: 20",
          "                  Starting 1 process...", "                  Test running..."}},
        // 2^28 and 2^30 elements have more bytes than an int holds.
        {{.mxstrds = 3, .mxsize = 1 << 28, .nProc = 4, .mode = 1},
         2,
         {"Const Store (2) - Working Set: 2097152 KByte; Strides: 3",
          "                  Starting 4 processes...", "                  Tests running..."}},
        {{.mxstrds = -1, .mxsize = 1 << 30, .nProc = 16, .mode = 2},
         3,
         {"Load Copy (3)   - Working Set: 2*8388608 KByte; Strides: -1",
          "                  Starting 16 processes...", "                  Tests running..."}},
        // A single element is 8 bytes: well under one KByte.
        {{.mxstrds = 20, .mxsize = 1, .nProc = 2, .mode = 3},
         7,
         {"Copy Store (7)  - Working Set: 2*0 KByte; Strides: 20",
          "                  Starting 2 processes...", "                  Tests running..."}},
        // A latency test that walks strides shows -s; one that walks lines, the line.
        {{.mxstrds = 3, .mxsize = 1 << 14, .nProc = 1, .mode = 6},
         1,
         {"Stride Latency (1) - Working Set: 128 KByte; Strides: 3",
          "                  Starting 1 process...", "                  Test running..."}},
        {{.mxstrds = 3, .mxsize = 1 << 14, .nProc = 2, .mode = 4},
         2,
         {"Random Latency (2) - Working Set: 128 KByte; Line: " + line + " Bytes",
          "                  Starting 2 processes...", "                  Tests running..."}},
        {{.mxstrds = 3, .mxsize = 1 << 14, .nProc = 1, .mode = 5},
         1,
         {"Paged Latency (1)  - Working Set: 128 KByte; Line: " + line + " Bytes",
          "                  Starting 1 process...", "                  Test running..."}},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.lines.front());
        support::Capture out(STDOUT_FILENO);
        tidewell::print_repetition_header(c.master, run, c.repetition);
        EXPECT_EQ(support::lines(out.text()), c.lines);
    }
}

}  // namespace
