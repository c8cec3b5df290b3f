// The data caches of the machine, to be marked on a working-set axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tideplot {

struct Cache {
    std::string name;  // "L1d", "L2", "L3", "L4"
    std::int64_t bytes = 0;
};

// The levels to mark: the kernel's description of cpu0, and sysconf's figure only for a
// level the kernel does not give (the C library's L3 is often far off: 64 or 508 MiB
// where the kernel says 8).
std::vector<Cache> machine_caches(const std::string &sysfs_cpu0 = "/sys/devices/system/cpu/cpu0");

// Only the kernel's description: index*/level, type and size ("48K") in sysfs_cpu0/cache.
std::vector<Cache> sysfs_caches(const std::string &sysfs_cpu0);
// Only sysconf's figures for L1d, L2, L3 and L4; levels it gives as 0 or less are left out.
std::vector<Cache> sysconf_caches();
// The kernel's levels, and of the other's only those the kernel does not give, by level.
std::vector<Cache> believed_caches(const std::vector<Cache> &kernel,
                                   const std::vector<Cache> &sysconf);

// "48 K", "1 M", "508 M": a size as the axis marks name it.
std::string size_text(std::int64_t bytes);

}  // namespace tideplot
