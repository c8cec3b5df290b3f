#include "levels.h"

#include <cstdio>

namespace tideplot {

std::vector<Cache> machine_caches() {
    namespace platform = groundwork::platform;
    return platform::believed_caches(platform::kernel_caches(), platform::sysconf_caches());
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
