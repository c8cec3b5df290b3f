// mhzwatch [nmeas]: the clock rate that the system reports, read before each of nmeas long
// busy loops (100 by default), with the highest rate seen so far: how the reported rate
// follows sustained load.
#include <cstdio>
#include <cstdlib>

#include "mhzwatch_reader.h"

// Volatile, so that every turn of the busy loop reads both from memory and stores val.
volatile int incr, val;

namespace {

constexpr long burn_iterations = 1L << 30;

void burn_cpu() {
    val = 0;
    incr = static_cast<int>(random() & 7);  // never seeded
    for (long i = 0; i < burn_iterations; ++i)
        val = val * incr;
}

}  // namespace

int main(int argc, char *argv[]) {
    int nmeas = 100;
    if (argc > 1) {
        nmeas = std::atoi(argv[1]);
        if (nmeas <= 0)
            return 0;
    }
    double max_mhz = 0.0;
    for (int i = 0; i < nmeas; ++i) {
        double mhz = get_mhz();
        if (mhz > max_mhz)
            max_mhz = mhz;
        std::printf("%d\t%.2f\t%.2f\n", i, mhz, max_mhz);
        // The line must be out before the long loop, also when the output is a pipe.
        std::fflush(stdout);
        burn_cpu();
    }
    return 0;
}
