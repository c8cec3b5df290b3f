// Inside view of the clock module, for its tests.
#pragma once

namespace groundwork::timing {

// core_mhz reading the given file in place of the system's cpuinfo.
double core_mhz_from(const char *path, int verbose);

}  // namespace groundwork::timing
