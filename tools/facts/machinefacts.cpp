// machinefacts: what the toolkit believes about this machine, every figure from the platform
// module that the tools themselves ask: the nominal rate by each cpuinfo rule and what a
// cycle of the timing library therefore is, the time-stamp counter's and the core's rates
// measured now, the caches as the kernel and sysconf report them (disagreements flagged)
// and the ones believed, the line size, tidewell's vector width, and whether the kernel
// runs i386 programs. Plain text, or `key value` lines for scripts (--keys).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "caches.h"
#include "cpufeatures.h"
#include "cpuinfo.h"
#include "die.h"
#include "i386_probe.h"
#include "rates.h"

namespace {

namespace platform = groundwork::platform;

constexpr char usage_text[] = "usage: machinefacts [--keys] [--cpuinfo FILE] [--sysfs-cpu0 DIR]\n";
constexpr char default_sysfs_cpu0[] = "/sys/devices/system/cpu/cpu0";
constexpr int refused = 2;
constexpr int failed = 1;

// The core's rate: the fastest of a few chains of a few milliseconds each.
constexpr long chain_additions = 20000000;
constexpr int chain_runs = 5;
constexpr double tsc_interval_ms = 50.0;
constexpr int deepest_level = 4;
// A machine of a thousand processors writes a few megabytes; a file far larger is none.
constexpr std::size_t largest_cpuinfo = 16 << 20;

struct Options {
    bool keys = false;
    std::string cpuinfo = platform::cpuinfo_path;
    std::string sysfs_cpu0 = default_sysfs_cpu0;
};

Options parse_options(int argc, char **argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--keys") {
            o.keys = true;
        } else if ((arg == "--cpuinfo" || arg == "--sysfs-cpu0") && k + 1 < argc) {
            (arg == "--cpuinfo" ? o.cpuinfo : o.sysfs_cpu0) = argv[++k];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else {
            std::fputs(usage_text, stderr);
            std::exit(refused);
        }
    }
    return o;
}

// What the toolkit believes, gathered once; the two forms print the same facts.
struct Facts {
    std::string processor;
    double first_line_mhz = 0.0;  // 0: no usable rate
    bool front_found = false;
    double front_mhz = 0.0;
    double tsc_mhz = 0.0;
    double core_mhz = 0.0;
    std::vector<platform::cache_level> kernel, sysconf, believed;
    std::int64_t line_bytes = 0;
    bool line_from_kernel = false;
    int isa = VECTOR_SCALAR;
    facts::I386Answer i386;
};

// The rules each open the cpuinfo file themselves. A pipe or FIFO (`--cpuinfo <(...)`) can be
// read only once, so its text is kept in an anonymous memory file, which every open of
// /proc/self/fd/N reads from its start. Returns the path to give the rules, or why not.
std::string readable_again(const std::string &path, std::string &why) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        why = std::strerror(errno);
        return "";
    }
    if (S_ISREG(st.st_mode)) {
        close(in);
        return path;
    }
    const int copy = memfd_create("cpuinfo", MFD_CLOEXEC);
    std::size_t total = 0;
    char buf[65536];
    ssize_t got = 0;
    while (copy >= 0 && (got = read(in, buf, sizeof buf)) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        total += got < 0 ? 0 : static_cast<std::size_t>(got);
        if (got < 0 || total > largest_cpuinfo ||
            write(copy, buf, static_cast<std::size_t>(got)) != got) {
            why = got < 0 || total <= largest_cpuinfo ? std::strerror(errno)
                                                      : "larger than any cpuinfo (16 MiB)";
            close(in);
            close(copy);
            return "";
        }
    }
    if (copy < 0) {
        why = std::strerror(errno);
    }
    close(in);
    return copy < 0 ? "" : "/proc/self/fd/" + std::to_string(copy);
}

Facts gather(const Options &o) {
    Facts f;
    // A file named on the command line must be there; the system's may be missing (other
    // architectures, some containers), which is then a fact like any other.
    std::string why;
    const std::string cpuinfo = readable_again(o.cpuinfo, why);
    if (cpuinfo.empty() && o.cpuinfo != platform::cpuinfo_path) {
        groundwork::die(failed, "machinefacts: cannot read %s: %s\n", o.cpuinfo.c_str(),
                        why.c_str());
    }
    if (std::FILE *in = std::fopen(cpuinfo.c_str(), "r"); in != nullptr) {
        char buf[512];
        f.first_line_mhz = platform::first_line_mhz(in, buf, sizeof buf);
        std::fclose(in);
    }
    f.front_found = platform::front_mhz(cpuinfo.c_str(), &f.front_mhz);
    f.processor = platform::model_name(cpuinfo.c_str());
    struct stat st;
    if (o.sysfs_cpu0 != default_sysfs_cpu0 &&
        (stat(o.sysfs_cpu0.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        groundwork::die(failed, "machinefacts: %s is not a directory\n", o.sysfs_cpu0.c_str());
    }
    f.kernel = platform::kernel_caches(o.sysfs_cpu0);
    f.sysconf = platform::sysconf_caches();
    f.believed = platform::believed_caches(f.kernel, f.sysconf);
    const std::int64_t kernel_line = platform::kernel_line_size(o.sysfs_cpu0);
    f.line_bytes = platform::believed_line_size(kernel_line, platform::sysconf_line_size());
    f.line_from_kernel = kernel_line > 0;
    f.isa = cpu_vector_isa();
    f.tsc_mhz = platform::measured_tsc_mhz(tsc_interval_ms);
    f.core_mhz = platform::measured_core_mhz(chain_additions, chain_runs);
    f.i386 = facts::probe_i386();
    return f;
}

std::int64_t bytes_at(const std::vector<platform::cache_level> &levels, int level) {
    for (const platform::cache_level &c : levels) {
        if (c.level == level) {
            return c.bytes;
        }
    }
    return 0;
}

std::string level_name(int level) {
    return level == 1 ? "L1d" : "L" + std::to_string(level);
}

// The levels that both sources give, with different sizes.
std::vector<int> disagreements(const Facts &f) {
    std::vector<int> levels;
    for (int level = 1; level <= deepest_level; ++level) {
        const std::int64_t k = bytes_at(f.kernel, level), s = bytes_at(f.sysconf, level);
        if (k > 0 && s > 0 && k != s) {
            levels.push_back(level);
        }
    }
    return levels;
}

// The timing library's cycle: its rate is the first-line rule's, and without one it counts
// nanoseconds (1 GHz).
double cycle_ns(const Facts &f) {
    return f.first_line_mhz > 0.0 ? 1000.0 / f.first_line_mhz : 1.0;
}

std::string size_text(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024, mib = kib * kib;
    if (bytes <= 0) {
        return "-";
    }
    if (bytes % mib == 0) {
        return std::to_string(bytes / mib) + " MiB";
    }
    if (bytes % kib == 0) {
        return std::to_string(bytes / kib) + " KiB";
    }
    return std::to_string(bytes) + " B";
}

std::string lowercase(std::string text) {
    for (char &c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

void print_plain(const Facts &f) {
    std::printf("processor           %s\n", f.processor.empty() ? "unknown" : f.processor.c_str());
    if (f.first_line_mhz > 0.0) {
        std::printf(
            "nominal rate        %.3f MHz by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n",
            f.first_line_mhz);
    } else {
        std::printf(
            "nominal rate        none by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n");
    }
    if (f.front_found) {
        std::printf(
            "                    %.3f MHz by \"cpu MHz\" in the first %zu bytes"
            " (tidewell)\n",
            f.front_mhz, platform::front_bytes);
    } else {
        std::printf(
            "                    none by \"cpu MHz\" in the first %zu bytes"
            " (tidewell measures the counter instead)\n",
            platform::front_bytes);
    }
    if (f.first_line_mhz > 0.0) {
        std::printf("toolkit cycle       %.4f ns: the thread's CPU time at %.3f MHz\n", cycle_ns(f),
                    f.first_line_mhz);
    } else {
        std::printf(
            "toolkit cycle       %.4f ns: without a rate the timing library counts"
            " nanoseconds\n",
            cycle_ns(f));
    }
    std::printf("time-stamp counter  %.1f MHz measured against CLOCK_MONOTONIC\n", f.tsc_mhz);
    std::printf("core rate now       %.1f MHz measured by a chain of dependent additions",
                f.core_mhz);
    if (f.first_line_mhz > 0.0) {
        std::printf(" (%.2f x nominal)", f.core_mhz / f.first_line_mhz);
    }
    std::printf("\n");
    std::printf("cache    kernel      sysconf     believed\n");
    const std::vector<int> disagree = disagreements(f);
    for (int level = 1; level <= deepest_level; ++level) {
        const std::int64_t believed = bytes_at(f.believed, level);
        if (believed == 0) {
            continue;
        }
        std::string believed_text = size_text(believed);
        if (std::find(disagree.begin(), disagree.end(), level) != disagree.end()) {
            believed_text.resize(11, ' ');
            believed_text += " DISAGREE: the kernel's size is believed";
        }
        std::printf("%-8s %-11s %-11s %s\n", level_name(level).c_str(),
                    size_text(bytes_at(f.kernel, level)).c_str(),
                    size_text(bytes_at(f.sysconf, level)).c_str(), believed_text.c_str());
    }
    if (f.kernel.empty()) {
        std::printf("the kernel describes no caches: sysconf's sizes are believed\n");
    }
    if (f.line_bytes > 0) {
        std::printf("line size           %lld bytes (%s)\n", static_cast<long long>(f.line_bytes),
                    f.line_from_kernel ? "kernel" : "sysconf");
    } else {
        std::printf("line size           unknown\n");
    }
    std::printf("vector width        %d bits (%s), as tidewell's kernels dispatch\n",
                vector_isa_bits(f.isa), vector_isa_name(f.isa));
    switch (f.i386.kind) {
        case facts::I386Answer::native:
            std::printf("i386 programs       run natively\n");
            break;
        case facts::I386Answer::refused:
            std::printf(
                "i386 programs       refused by the kernel (%s): the toolkit runs them"
                " through qemu-i386\n",
                f.i386.detail.c_str());
            break;
        case facts::I386Answer::interpreted:
            std::printf("i386 programs       handed by the kernel to %s\n", f.i386.detail.c_str());
            break;
        case facts::I386Answer::unknown:
            std::printf("i386 programs       unknown: %s\n", f.i386.detail.c_str());
            break;
    }
}

const char *i386_key(facts::I386Answer::Kind kind) {
    switch (kind) {
        case facts::I386Answer::native:
            return "native";
        case facts::I386Answer::refused:
            return "refused";
        case facts::I386Answer::interpreted:
            return "interpreted";
        case facts::I386Answer::unknown:
            break;
    }
    return "unknown";
}

void print_rate_key(const char *key, bool given, double mhz) {
    if (given) {
        std::printf("%s %.3f\n", key, mhz);
    } else {
        std::printf("%s none\n", key);
    }
}

void print_keys(const Facts &f) {
    std::printf("processor %s\n", f.processor.c_str());
    print_rate_key("nominal_mhz", f.first_line_mhz > 0.0, f.first_line_mhz);
    print_rate_key("front_mhz", f.front_found, f.front_mhz);
    std::printf("cycle_ns %.4f\n", cycle_ns(f));
    std::printf("tsc_mhz %.1f\n", f.tsc_mhz);
    std::printf("core_mhz %.1f\n", f.core_mhz);
    for (int level = 1; level <= deepest_level; ++level) {
        const std::string name = lowercase(level_name(level));
        std::printf("%s_kernel_bytes %lld\n", name.c_str(),
                    static_cast<long long>(bytes_at(f.kernel, level)));
        std::printf("%s_sysconf_bytes %lld\n", name.c_str(),
                    static_cast<long long>(bytes_at(f.sysconf, level)));
        std::printf("%s_bytes %lld\n", name.c_str(),
                    static_cast<long long>(bytes_at(f.believed, level)));
    }
    std::string disagree;
    for (int level : disagreements(f)) {
        disagree += (disagree.empty() ? "" : ",") + level_name(level);
    }
    std::printf("caches_disagree %s\n", disagree.empty() ? "none" : disagree.c_str());
    std::printf("line_bytes %lld\n", static_cast<long long>(f.line_bytes));
    std::printf("vector_isa %s\n", vector_isa_name(f.isa));
    std::printf("vector_bits %d\n", vector_isa_bits(f.isa));
    std::printf("i386 %s\n", i386_key(f.i386.kind));
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    const Facts f = gather(o);
    if (o.keys) {
        print_keys(f);
    } else {
        print_plain(f);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        groundwork::die(failed, "machinefacts: cannot write standard output: %s\n",
                        std::strerror(errno));
    }
    return 0;
}
