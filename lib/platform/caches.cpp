#include "caches.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace groundwork::platform {

namespace {

constexpr int deepest_level = 4;

// The first line of a small regular file, or nothing. A FIFO or a device put where a sysfs
// attribute belongs is not read: opening does not wait for a writer, and only a regular
// file (which every sysfs attribute is) gets past the check.
std::optional<std::string> first_line(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    char text[64];
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            got = read(fd, text, sizeof text - 1);
        } while (got < 0 && errno == EINTR);
    }
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    const std::string_view all(text, static_cast<std::size_t>(got));
    return std::string(all.substr(0, all.find('\n')));
}

// A whole decimal number of at most 12 digits (so that no unit can overflow it), optionally
// followed by the kernel's unit letter: "48K", "1024K", "32M", "64". 0 for anything else.
std::int64_t parse_size(const std::string &text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 12) {
        return 0;
    }
    const std::int64_t n = std::strtoll(text.substr(0, digits).c_str(), nullptr, 10);
    const std::string unit = text.substr(digits);
    if (unit.empty()) {
        return n;
    }
    if (unit == "K") {
        return n << 10;
    }
    if (unit == "M") {
        return n << 20;
    }
    if (unit == "G") {
        return n << 30;
    }
    return 0;
}

int parse_level(const std::string &text) {
    return text.size() == 1 && text[0] >= '1' && text[0] <= '0' + deepest_level ? text[0] - '0' : 0;
}

std::string level_name(int level) {
    return level == 1 ? "L1d" : "L" + std::to_string(level);
}

// The numbers N of the index<N> folders under `dir`, in increasing order (the kernel lists
// them without gaps, but nothing here depends on it).
std::vector<long> index_numbers(const std::string &dir) {
    std::vector<long> numbers;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return numbers;
    }
    constexpr std::string_view prefix = "index";
    while (const dirent *entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.size() > prefix.size() && name.size() <= prefix.size() + 4 &&
            name.substr(0, prefix.size()) == prefix &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos) {
            numbers.push_back(std::strtol(entry->d_name + prefix.size(), nullptr, 10));
        }
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string index_dir(const std::string &sysfs_cpu0, long number) {
    return sysfs_cpu0 + "/cache/index" + std::to_string(number) + "/";
}

bool holds_data(const std::string &type) {
    return type == "Data" || type == "Unified";
}

void sort_by_level(std::vector<cache_level> &levels) {
    std::sort(levels.begin(), levels.end(),
              [](const cache_level &a, const cache_level &b) { return a.level < b.level; });
}

const cache_level *find_level(const std::vector<cache_level> &levels, int level) {
    const auto at = std::find_if(levels.begin(), levels.end(),
                                 [&](const cache_level &c) { return c.level == level; });
    return at == levels.end() ? nullptr : &*at;
}

long system_sysconf(int name) {
    return sysconf(name);
}

}  // namespace

std::vector<cache_level> kernel_caches(const std::string &sysfs_cpu0) {
    std::vector<cache_level> levels;
    for (const long number : index_numbers(sysfs_cpu0 + "/cache")) {
        const std::string dir = index_dir(sysfs_cpu0, number);
        const int level = parse_level(first_line(dir + "level").value_or(""));
        const std::int64_t bytes = parse_size(first_line(dir + "size").value_or(""));
        // An entry whose level or size does not read is left out rather than guessed at;
        // a level given twice (split L1d halves never are, but a topology may repeat one)
        // keeps its first entry.
        if (level == 0 || bytes == 0 || !holds_data(first_line(dir + "type").value_or("")) ||
            find_level(levels, level) != nullptr) {
            continue;
        }
        levels.push_back({level, level_name(level), bytes});
    }
    sort_by_level(levels);
    return levels;
}

std::vector<cache_level> sysconf_caches(sysconf_query query) {
    constexpr int names[deepest_level] = {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE,
                                          _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL4_CACHE_SIZE};
    std::vector<cache_level> levels;
    for (int level = 1; level <= deepest_level; ++level) {
        const long bytes = query(names[level - 1]);
        if (bytes > 0) {
            levels.push_back({level, level_name(level), bytes});
        }
    }
    return levels;
}

std::vector<cache_level> sysconf_caches() {
    return sysconf_caches(system_sysconf);
}

std::vector<cache_level> believed_caches(const std::vector<cache_level> &kernel,
                                         const std::vector<cache_level> &sysconf) {
    std::vector<cache_level> levels = kernel;
    for (const cache_level &c : sysconf) {
        if (find_level(kernel, c.level) == nullptr) {
            levels.push_back(c);
        }
    }
    sort_by_level(levels);
    return levels;
}

std::int64_t kernel_line_size(const std::string &sysfs_cpu0) {
    for (const long number : index_numbers(sysfs_cpu0 + "/cache")) {
        const std::string dir = index_dir(sysfs_cpu0, number);
        if (parse_level(first_line(dir + "level").value_or("")) == 1 &&
            holds_data(first_line(dir + "type").value_or(""))) {
            return parse_size(first_line(dir + "coherency_line_size").value_or(""));
        }
    }
    return 0;
}

std::int64_t sysconf_line_size(sysconf_query query) {
    const long bytes = query(_SC_LEVEL1_DCACHE_LINESIZE);
    return bytes > 0 ? bytes : 0;
}

std::int64_t sysconf_line_size() {
    return sysconf_line_size(system_sysconf);
}

std::int64_t believed_line_size(std::int64_t kernel, std::int64_t sysconf) {
    return kernel > 0 ? kernel : sysconf;
}

}  // namespace groundwork::platform
