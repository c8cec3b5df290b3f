// The data caches of the machine: as the kernel describes them, as the C library's sysconf
// reports them, and what the toolkit believes. The two sources can disagree badly: sysconf
// has been seen to report a host's whole last-level cache (64 MiB, 508 MiB) where the
// kernel's topology, and the measured bandwidth, show 8 MiB. The kernel is believed.
// Every program asks cache_facts::get(), which reads them once for the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace groundwork::platform {

// Where the kernel describes the first processor.
inline constexpr char sysfs_cpu0_path[] = "/sys/devices/system/cpu/cpu0";

// The levels the toolkit knows: L1d to L4.
inline constexpr int deepest_level = 4;

struct cache_level {
    int level = 0;     // 1, 2, 3, 4
    std::string name;  // "L1d", "L2", "L3", "L4"
    std::int64_t bytes = 0;
    // How many processors share the level (the kernel's shared_cpu_list); 0 when unknown,
    // as it is for sysconf's levels. A level shared with processors the program does not
    // run on is not all its own: a guest may get a small part of a host's L3.
    int shared_cpus = 0;
};

// "L1d", "L2", "L3", "L4".
std::string level_name(int level);
// The entry of `level`, or nullptr.
const cache_level *find_level(const std::vector<cache_level> &levels, int level);
// The bytes of `level`, 0 when the list does not give it.
std::int64_t bytes_at(const std::vector<cache_level> &levels, int level);

// The data and unified caches of cpu0 as the kernel describes them under
// sysfs_cpu0/cache/index*/{level,type,size,shared_cpu_list}; empty when the kernel gives
// nothing. A size that does not fit in 63 bits is no size.
std::vector<cache_level> kernel_caches(const std::string &sysfs_cpu0 = sysfs_cpu0_path);
// The one question sysconf_caches asks, given as a function so that a test can answer it:
// sysconf itself, or anything that answers the _SC_LEVEL* names as it would.
using sysconf_query = long (*)(int name);
long system_sysconf(int name);
// What sysconf reports for L1d, L2, L3, L4; levels it gives as 0 or less are left out.
std::vector<cache_level> sysconf_caches(sysconf_query query = system_sysconf);
// The levels the toolkit believes: the kernel's, and sysconf's only for a level the
// kernel does not give.
std::vector<cache_level> believed_caches(const std::vector<cache_level> &kernel,
                                         const std::vector<cache_level> &sysconf);

// The bytes of a line of cpu0's first-level data cache: the kernel's coherency_line_size,
// sysconf's, and the one believed (the kernel's, else sysconf's). 0 where nothing is known.
std::int64_t kernel_line_size(const std::string &sysfs_cpu0 = sysfs_cpu0_path);
std::int64_t sysconf_line_size(sysconf_query query = system_sysconf);
std::int64_t believed_line_size(std::int64_t kernel, std::int64_t sysconf);

// Everything above, read together.
struct cache_facts {
    std::vector<cache_level> kernel, sysconf, believed;
    std::int64_t kernel_line = 0, sysconf_line = 0, line = 0;

    // The levels that both sources give, with different sizes.
    std::vector<int> disagreements() const;

    // Read from the kernel's description under `sysfs_cpu0` and from `query`.
    static cache_facts read(const std::string &sysfs_cpu0, sysconf_query query = system_sysconf);
    // This machine's, read on the first call and kept for the process.
    static const cache_facts &get();
};

}  // namespace groundwork::platform
