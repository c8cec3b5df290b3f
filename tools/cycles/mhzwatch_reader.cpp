/*
 * Gets the first processor's rate from a cpuinfo file and reports on standard error when none is
 * found.
 */
#include "mhzwatch_reader.h"

#include <cstdio>

#include "cpuinfo.h"

double get_mhz_from(const char *path) {
    const double cpu_mhz = groundwork::platform::first_line_mhz(path);
    // 0.0 is the only sign of failure; it is returned as is.
    if (cpu_mhz == 0.0)
        std::fputs(groundwork::platform::no_rate_message, stderr);
    return cpu_mhz;
}

double get_mhz() {
    return get_mhz_from(groundwork::platform::cpuinfo_path);
}
