/*
 * Reads the machine's data-cache sizes from two sources, the kernel's sysfs description of cpu0
 * and sysconf, and merges them by level, with the kernel's figure winning wherever both give one.
 * sysfs_caches walks the index directories in order until one has no readable level file, skipping
 * instruction caches, unknown levels and unparsable sizes. machine_caches feeds both readers into
 * believed_caches, and size_text names a byte count for the axis marks.
 */
#include "caches.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tideplot {

namespace {

// A missing or unreadable file gives an empty string, which sysfs_caches reads as the end of the
// index directories.
std::string first_line(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "48K", "1024K", "32M", "512": the kernel's size notation.
std::int64_t sysfs_size(const std::string &text) {
    char *end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // No leading digits, or a count of zero or less, gives 0, which sysfs_caches treats as a level
    // with no usable size.
    if (end == text.c_str() || n <= 0) {
        return 0;
    }
    // The suffix is the character right after the digits, so "48K" gives 48 << 10 = 49152, and
    // "512" with no suffix stays 512 bytes.
    switch (*end) {
        case 'K':
            return n << 10;
        case 'M':
            return n << 20;
        case 'G':
            return n << 30;
        default:
            return n;
    }
}

std::string level_name(int level) {
    return level == 1 ? "L1d" : "L" + std::to_string(level);
}

}  // namespace

std::vector<Cache> sysfs_caches(const std::string &sysfs_cpu0) {
    std::vector<Cache> caches;
    // index0, index1, ... without gaps; the instruction cache is not where data lives.
    for (int k = 0;; ++k) {
        const std::string dir = sysfs_cpu0 + "/cache/index" + std::to_string(k) + "/";
        const std::string level = first_line(dir + "level");
        if (level.empty()) {
            break;
        }
        const std::string type = first_line(dir + "type");
        const int lv = std::atoi(level.c_str());
        const std::int64_t bytes = sysfs_size(first_line(dir + "size"));
        // An index without a type file reads as an empty type and is still kept when its level and
        // size are valid.
        if (type == "Instruction" || lv < 1 || lv > 4 || bytes == 0) {
            continue;
        }
        const std::string name = level_name(lv);
        // Only the first index found for a level counts; a later index of the same level is
        // dropped.
        if (std::none_of(caches.begin(), caches.end(),
                         [&](const Cache &c) { return c.name == name; })) {
            caches.push_back({name, bytes});
        }
    }
    std::sort(caches.begin(), caches.end(),
              [](const Cache &a, const Cache &b) { return a.name < b.name; });
    return caches;
}

std::vector<Cache> sysconf_caches() {
    std::vector<Cache> caches;
    for (const auto &[level, name] :
         {std::pair{_SC_LEVEL1_DCACHE_SIZE, "L1d"}, std::pair{_SC_LEVEL2_CACHE_SIZE, "L2"},
          std::pair{_SC_LEVEL3_CACHE_SIZE, "L3"}, std::pair{_SC_LEVEL4_CACHE_SIZE, "L4"}}) {
        if (const long bytes = sysconf(level); bytes > 0) {
            caches.push_back({name, bytes});
        }
    }
    return caches;
}

std::vector<Cache> believed_caches(const std::vector<Cache> &kernel,
                                   const std::vector<Cache> &sysconf) {
    std::vector<Cache> caches = kernel;
    for (const Cache &c : sysconf) {
        if (std::none_of(kernel.begin(), kernel.end(),
                         [&](const Cache &k) { return k.name == c.name; })) {
            caches.push_back(c);
        }
    }
    // "L1d" < "L2" < "L3" < "L4": by level.
    std::sort(caches.begin(), caches.end(),
              [](const Cache &a, const Cache &b) { return a.name < b.name; });
    return caches;
}

std::vector<Cache> machine_caches(const std::string &sysfs_cpu0) {
    return believed_caches(sysfs_caches(sysfs_cpu0), sysconf_caches());
}

std::string size_text(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024, mib = kib * 1024, gib = mib * 1024;
    char buf[48];
    // A size is named in the largest unit that divides it exactly: 1.5 MiB (1572864 bytes) is not
    // whole mebibytes, so it prints as "1536 K".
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
