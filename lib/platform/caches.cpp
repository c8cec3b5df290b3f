/*
 * Reads cpu0's data caches from two sources and decides which to believe. kernel_caches walks the
 * index<N> folders in increasing N, reading level, type, size and shared_cpu_list with the strict
 * parsers above and dropping any entry that does not parse; sysconf_caches asks the injected query
 * once per level. believed_caches keeps every kernel level and fills only the gaps from sysconf,
 * and the line size follows the same preference. cache_facts::read calls them in that order, since
 * the believed values need both inputs, and get keeps one read for the process.
 */
#include "caches.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "sysfs.h"

namespace groundwork::platform {

namespace {

// The whole of `text` as a decimal number of at most `most_digits` digits (no sign, no
// blanks); nothing for anything else.
std::optional<std::int64_t> whole_number(std::string_view text, std::size_t most_digits) {
    std::int64_t n = 0;
    const char *end = text.data() + text.size();
    // The leading-digit test keeps out the minus sign that from_chars accepts for a signed type,
    // and the digit caps callers pass (at most 12) keep any accepted number far inside int64.
    if (text.empty() || text.size() > most_digits || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return n;
}

// A whole decimal number of at most 12 digits, optionally followed by the kernel's unit
// letter: "48K", "1024K", "32M", "64". 0 for anything else, and for a size that does not
// fit in 63 bits ("9000000000G"): a wrapped size would be believed over sysconf's.
std::int64_t parse_size(std::string_view text) {
    // find_first_not_of gives npos when every character is a digit, so min clamps it and the unit
    // is empty. Example: "32M" splits into 32 and "M", shift 20, giving 33554432; "K" alone has no
    // digits and gives 0.
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    const std::optional<std::int64_t> n = whole_number(text.substr(0, digits), 12);
    const std::string_view unit = text.substr(digits);
    const int shift = unit.empty()  ? 0
                      : unit == "K" ? 10
                      : unit == "M" ? 20
                      : unit == "G" ? 30
                                    : -1;
    // Shifting back must not lose bits: for "9000000000G", 9000000000 exceeds INT64_MAX >> 30
    // (about 8.6e9), so the size is refused rather than wrapped.
    if (!n || shift < 0 || *n > (std::numeric_limits<std::int64_t>::max() >> shift)) {
        return 0;
    }
    return *n << shift;
}

// How many processors a list such as "0-3,8,10-11" names; 0 for anything else.
int count_cpus(std::string_view text) {
    // Each comma part is a number or an inclusive range, so "0-3,8,10-11" counts 4 + 1 + 2 = 7. A
    // total above 1 << 20 is refused, which keeps the int cast exact; an empty part or a reversed
    // range gives 0, and so does empty text, while one trailing comma just ends the loop.
    constexpr std::int64_t most = 1 << 20;
    std::int64_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string_view part = text.substr(at, end - at);
        const std::size_t dash = part.find('-');
        const std::optional<std::int64_t> a = whole_number(part.substr(0, dash), 7);
        const std::optional<std::int64_t> b =
            dash == std::string_view::npos ? a : whole_number(part.substr(dash + 1), 7);
        if (!a || !b || *b < *a || (count += *b - *a + 1) > most) {
            return 0;
        }
        at = end + 1;
    }
    return static_cast<int>(count);
}

// Only a single digit from 1 to deepest_level is a level: "0", "5" and "10" all give 0, which
// callers treat as unreadable.
int parse_level(const std::string &text) {
    return text.size() == 1 && text[0] >= '1' && text[0] <= '0' + deepest_level ? text[0] - '0' : 0;
}

// The numbers N of the index<N> folders under `dir`, in increasing order (the kernel lists
// them without gaps, but nothing here depends on it).
std::vector<long> index_numbers(const std::string &dir) {
    // Names with no digits after "index", or more than four, are skipped; a folder that cannot be
    // opened yields an empty list, so the callers then find nothing.
    std::vector<long> numbers;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return numbers;
    }
    constexpr std::string_view prefix = "index";
    while (const dirent *entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        if (const std::optional<std::int64_t> n = whole_number(name.substr(prefix.size()), 4)) {
            numbers.push_back(static_cast<long>(*n));
        }
    }
    closedir(d);
    // readdir returns entries in no set order; sorting makes kernel_caches' first-entry-wins rule
    // and kernel_line_size's choice follow index order.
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

}  // namespace

std::string level_name(int level) {
    return level == 1 ? "L1d" : "L" + std::to_string(level);
}

const cache_level *find_level(const std::vector<cache_level> &levels, int level) {
    const auto at = std::find_if(levels.begin(), levels.end(),
                                 [&](const cache_level &c) { return c.level == level; });
    // The pointer points into the vector and holds only until it grows or is destroyed; callers
    // here test it and drop it before any push_back.
    return at == levels.end() ? nullptr : &*at;
}

std::int64_t bytes_at(const std::vector<cache_level> &levels, int level) {
    const cache_level *c = find_level(levels, level);
    return c == nullptr ? 0 : c->bytes;
}

long system_sysconf(int name) {
    return sysconf(name);
}

std::vector<cache_level> kernel_caches(const std::string &sysfs_cpu0) {
    std::vector<cache_level> levels;
    for (const long number : index_numbers(sysfs_cpu0 + "/cache")) {
        const std::string dir = index_dir(sysfs_cpu0, number);
        const int level = parse_level(sysfs_line(dir + "level").value_or(""));
        const std::int64_t bytes = parse_size(sysfs_line(dir + "size").value_or(""));
        // An entry whose level or size does not read is left out rather than guessed at;
        // a level given twice (split L1d halves never are, but a topology may repeat one)
        // keeps its first entry.
        if (level == 0 || bytes == 0 || !holds_data(sysfs_line(dir + "type").value_or("")) ||
            find_level(levels, level) != nullptr) {
            continue;
        }
        levels.push_back({level, level_name(level), bytes,
                          count_cpus(sysfs_line(dir + "shared_cpu_list").value_or(""))});
    }
    sort_by_level(levels);
    return levels;
}

std::vector<cache_level> sysconf_caches(sysconf_query query) {
    // names[level - 1] answers level, so the array must keep one name per level up to
    // deepest_level, in order.
    constexpr int names[deepest_level] = {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE,
                                          _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL4_CACHE_SIZE};
    std::vector<cache_level> levels;
    for (int level = 1; level <= deepest_level; ++level) {
        const long bytes = query(names[level - 1]);
        // A 0 or -1 from the query leaves the level out; shared_cpus stays 0 as unknown.
        if (bytes > 0) {
            levels.push_back({level, level_name(level), bytes, 0});
        }
    }
    return levels;
}

std::vector<cache_level> believed_caches(const std::vector<cache_level> &kernel,
                                         const std::vector<cache_level> &sysconf) {
    // Example: kernel L1d, L2 and an 8 MiB L3, sysconf a 64 MiB L3 and an L4: the result keeps the
    // kernel's three levels, the 8 MiB L3 among them, adds sysconf's L4, then sorts by level.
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
        // The first level-1 data entry decides: if its coherency_line_size does not parse, 0 is
        // returned without trying a later entry, and believed_line_size then falls back to
        // sysconf's.
        if (parse_level(sysfs_line(dir + "level").value_or("")) == 1 &&
            holds_data(sysfs_line(dir + "type").value_or(""))) {
            return parse_size(sysfs_line(dir + "coherency_line_size").value_or(""));
        }
    }
    return 0;
}

std::int64_t sysconf_line_size(sysconf_query query) {
    const long bytes = query(_SC_LEVEL1_DCACHE_LINESIZE);
    return bytes > 0 ? bytes : 0;
}

std::int64_t believed_line_size(std::int64_t kernel, std::int64_t sysconf) {
    return kernel > 0 ? kernel : sysconf;
}

std::vector<int> cache_facts::disagreements() const {
    std::vector<int> levels;
    for (int level = 1; level <= deepest_level; ++level) {
        const std::int64_t k = bytes_at(kernel, level), s = bytes_at(sysconf, level);
        // A level missing from either list is no disagreement: kernel L3 8 MiB against sysconf 64
        // MiB gives {3}.
        if (k > 0 && s > 0 && k != s) {
            levels.push_back(level);
        }
    }
    return levels;
}

cache_facts cache_facts::read(const std::string &sysfs_cpu0, sysconf_query query) {
    cache_facts f;
    f.kernel = kernel_caches(sysfs_cpu0);
    f.sysconf = sysconf_caches(query);
    f.believed = believed_caches(f.kernel, f.sysconf);
    f.kernel_line = kernel_line_size(sysfs_cpu0);
    f.sysconf_line = sysconf_line_size(query);
    f.line = believed_line_size(f.kernel_line, f.sysconf_line);
    return f;
}

const cache_facts &cache_facts::get() {
    // A function-local static is initialised once even under concurrent first calls, using the
    // real sysconf.
    static const cache_facts facts = read(sysfs_cpu0_path);
    return facts;
}

}  // namespace groundwork::platform
