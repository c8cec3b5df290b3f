#include "repetition_header.h"

#include <cstdio>

namespace tidewell {

void print_repetition_header(const memparm &master, int repetition) {
    static constexpr const char *headers[4] = {
        "Load Sum (%d)    - Working Set: %.0f KByte; Strides: %d\n",
        "Const Store (%d) - Working Set: %.0f KByte; Strides: %d\n",
        "Load Copy (%d)   - Working Set: 2*%.0f KByte; Strides: %d\n",
        "Copy Store (%d)  - Working Set: 2*%.0f KByte; Strides: %d\n",
    };
    // In floating point: a working set of 2^28 elements or more has more bytes than an int.
    std::printf(headers[master.mode], repetition, master.mxsize * 8.0 / 1024, master.mxstrds);
    if (master.nProc == 1) {
        std::printf("                  Starting 1 process...\n                  Test running...\n");
    } else {
        std::printf(
            "                  Starting %d processes...\n                  Tests running...\n",
            master.nProc);
    }
}

}  // namespace tidewell
