// The cache levels to mark on a working-set axis: those the platform module believes (the
// kernel's, and sysconf's only where the kernel says nothing), and their sizes as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "caches.h"  // the platform module's

namespace tideplot {

using Cache = groundwork::platform::cache_level;

// The levels of this machine, as the platform module reads them once for the process.
const std::vector<Cache> &machine_caches();

// "48 K", "1 M", "508 M": a size as the axis marks name it.
std::string size_text(std::int64_t bytes);

}  // namespace tideplot
