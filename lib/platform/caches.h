// The data caches of the machine: as the kernel describes them, as the C library's sysconf
// reports them, and what the toolkit believes. The two sources can disagree badly: sysconf
// has been seen to report a host's whole last-level cache (64 MiB, 508 MiB) where the
// kernel's topology, and the measured bandwidth, show 8 MiB. The kernel is believed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace groundwork::platform {

struct cache_level {
    int level = 0;     // 1, 2, 3, 4
    std::string name;  // "L1d", "L2", "L3", "L4"
    std::int64_t bytes = 0;
};

// The data and unified caches of cpu0 as the kernel describes them under
// sysfs_cpu0/cache/index*/{level,type,size}; empty when the kernel gives nothing.
std::vector<cache_level> kernel_caches(
    const std::string &sysfs_cpu0 = "/sys/devices/system/cpu/cpu0");
// What sysconf reports for L1d, L2, L3, L4; levels it gives as 0 or less are left out.
std::vector<cache_level> sysconf_caches();
// The levels the toolkit believes: the kernel's, and sysconf's only for a level the
// kernel does not give.
std::vector<cache_level> believed_caches(const std::vector<cache_level> &kernel,
                                         const std::vector<cache_level> &sysconf);

// The one question sysconf_caches asks, given as a function so that a test can answer it:
// sysconf itself, or anything that answers the _SC_LEVEL* names as it would.
using sysconf_query = long (*)(int name);
std::vector<cache_level> sysconf_caches(sysconf_query query);

// The bytes of a line of cpu0's first-level data cache: the kernel's coherency_line_size,
// sysconf's, and the one believed (the kernel's, else sysconf's). 0 where nothing is known.
std::int64_t kernel_line_size(const std::string &sysfs_cpu0 = "/sys/devices/system/cpu/cpu0");
std::int64_t sysconf_line_size();
std::int64_t sysconf_line_size(sysconf_query query);
std::int64_t believed_line_size(std::int64_t kernel, std::int64_t sysconf);

}  // namespace groundwork::platform
