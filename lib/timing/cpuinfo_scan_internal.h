// The one rule by which the programs find the clock rate in a cpuinfo text.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>

namespace perf {

constexpr char cpuinfo_path[] = "/proc/cpuinfo";

// What both readers say, in the same words, whenever the file gives them no rate.
constexpr char no_rate_message[] = "Can't open /proc/cpuinfo to get clock information\n";

// The rate in MHz on the first line that mentions "cpu MHz" anywhere; later lines are not
// looked at, so only the first processor counts. That line must begin with the label (the
// blanks around its colon may be any white space, or none). 0.0 when there is no such
// line, it does not parse, or its rate is not a finite positive number: a negative or
// infinite rate would turn every later measurement into nonsense.
// Lines longer than the buffer are seen in pieces of size - 1 characters.
inline double scan_cpu_mhz(std::FILE *in, char *buf, int size) {
    double mhz = 0.0;
    while (std::fgets(buf, size, in) != nullptr) {
        if (std::strstr(buf, "cpu MHz") != nullptr) {
            if (std::sscanf(buf, "cpu MHz\t: %lf", &mhz) != 1)
                mhz = 0.0;
            break;
        }
    }
    return std::isfinite(mhz) && mhz > 0.0 ? mhz : 0.0;
}

}  // namespace perf
