#include "levels.h"

#include <cstdio>

namespace tideplot {

const std::vector<Cache> &machine_caches() {
    return groundwork::platform::cache_facts::get().believed;
}

std::string size_text(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024, mib = kib * 1024, gib = mib * 1024;
    char buf[48];
    if (bytes >= gib && bytes % gib == 0) {
        std::snprintf(buf, sizeof buf, "%lld G", static_cast<long long>(bytes / gib));
    } else if (bytes >= mib && bytes % mib == 0) {
        std::snprintf(buf, sizeof buf, "%lld M", static_cast<long long>(bytes / mib));
    } else if (bytes >= kib && bytes % kib == 0) {
        std::snprintf(buf, sizeof buf, "%lld K", static_cast<long long>(bytes / kib));
    } else {
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
    }
    return buf;
}

}  // namespace tideplot
