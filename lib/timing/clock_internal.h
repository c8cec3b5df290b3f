// Inside view of the clock module, for its tests.
#pragma once

namespace perf {

// core_mhz reading the given file in place of /proc/cpuinfo.
double core_mhz_from(const char *path, int verbose);

}  // namespace perf
