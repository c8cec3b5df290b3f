#include "pages.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "sysfs.h"

namespace groundwork::platform {

namespace {

// The sizes of the hugepages-NkB folders under `dir`, ascending and each once (two folders
// may spell one size differently, "hugepages-02048kB"); false when `dir` cannot be read.
bool huge_sizes(const std::string &dir, std::vector<std::int64_t> &sizes) {
    constexpr std::string_view prefix = "hugepages-", suffix = "kB";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return false;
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
        std::int64_t kib = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), kib);
        if (digits.size() > 12 || error != std::errc() || end != digits.data() + digits.size() ||
            kib <= 0) {
            continue;
        }
        sizes.push_back(kib * 1024);
    }
    closedir(d);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return true;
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
    f.huge_known = huge_sizes(sysfs_mm + "/hugepages", f.huge_bytes);
    f.transparent_mode =
        bracketed_mode(sysfs_line(sysfs_mm + "/transparent_hugepage/enabled").value_or(""));
    return f;
}

const page_facts &page_facts::get() {
    static const page_facts facts = read(sysfs_mm_path, sysconf(_SC_PAGESIZE));
    return facts;
}

}  // namespace groundwork::platform
