// The data caches of the machine, to be marked on a working-set axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tideplot {

struct Cache {
    std::string name;  // "L1d", "L2", "L3"
    std::int64_t bytes = 0;
};

// L1d, L2 and L3 as far as the system reports them: sysconf first, then the kernel's
// description of cpu0 under sysfs_cpu0 + "/cache". Levels it does not know are left out.
std::vector<Cache> machine_caches(const std::string &sysfs_cpu0 = "/sys/devices/system/cpu/cpu0");

// Only the kernel's description: index*/level, type and size ("48K") in sysfs_cpu0/cache.
std::vector<Cache> sysfs_caches(const std::string &sysfs_cpu0);

// "48 K", "1 M", "508 M": a size as the axis marks name it.
std::string size_text(std::int64_t bytes);

}  // namespace tideplot
