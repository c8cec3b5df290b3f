#include "pages.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "sysfs.h"

namespace groundwork::platform {

namespace {

// The sizes of the hugepages-NkB folders under `dir`.
std::vector<std::int64_t> huge_sizes(const std::string &dir) {
    constexpr std::string_view prefix = "hugepages-", suffix = "kB";
    std::vector<std::int64_t> sizes;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return sizes;
    }
    while (const dirent *entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() ||
            name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        const std::string_view digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Up to a few TiB of KiB fit comfortably in 63 bits.
        if (digits.size() > 12 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        std::int64_t kib = 0;
        for (const char c : digits) {
            kib = kib * 10 + (c - '0');
        }
        if (kib > 0) {
            sizes.push_back(kib * 1024);
        }
    }
    closedir(d);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// The bracketed word of "always [madvise] never", if it is one of the modes.
std::string bracketed_mode(const std::string &line) {
    const std::size_t open = line.find('['), close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return "";
    }
    const std::string mode = line.substr(open + 1, close - open - 1);
    return mode == "always" || mode == "madvise" || mode == "never" ? mode : "";
}

}  // namespace

page_facts page_facts::read(const std::string &sysfs_mm, std::int64_t base_bytes) {
    page_facts f;
    f.base_bytes = base_bytes > 0 ? base_bytes : 0;
    f.huge_bytes = huge_sizes(sysfs_mm + "/hugepages");
    f.transparent_mode =
        bracketed_mode(sysfs_line(sysfs_mm + "/transparent_hugepage/enabled").value_or(""));
    return f;
}

const page_facts &page_facts::get() {
    static const page_facts facts = read(sysfs_mm_path, sysconf(_SC_PAGESIZE));
    return facts;
}

}  // namespace groundwork::platform
