// machinefacts: what the toolkit believes about this machine, every figure from the platform
// module that the tools themselves ask: the nominal rate by each cpuinfo rule and what a
// cycle of the timing library therefore is, the time-stamp counter's and the core's rates
// measured now, the caches as the kernel and sysconf report them (disagreements flagged)
// and the ones believed, the line size, the page sizes, tidewell's vector width, and
// whether the kernel and the installed run-time run i386 programs. Plain text, or
// `key value` lines for scripts (--keys).
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bounded_text.h"
#include "caches.h"
#include "cpufeatures.h"
#include "cpuinfo.h"
#include "die.h"
#include "i386_probe.h"
#include "pages.h"
#include "rates.h"

namespace {

namespace platform = groundwork::platform;

constexpr char usage_text[] = "usage: machinefacts [--keys] [--cpuinfo FILE] [--sysfs-cpu0 DIR]\n";
constexpr int refused = 2;
constexpr int failed = 1;

// The core's rate: the fastest of a few chains of a few milliseconds each.
constexpr long chain_additions = 20000000;
constexpr int chain_runs = 5;
constexpr double tsc_interval_ms = 50.0;
// A machine of a thousand processors writes a few megabytes; a file far larger is none.
constexpr std::size_t largest_cpuinfo = 16 << 20;
// Rates further apart than this are worth a line: the toolkit counts in one of them.
constexpr double rates_apart = 1.1;
// A median run this far behind the fastest says that the runs were disturbed.
constexpr double unsteady_percent = 10.0;

struct Options {
    bool keys = false;
    std::string cpuinfo = platform::cpuinfo_path;
    std::string sysfs_cpu0 = platform::sysfs_cpu0_path;
};

[[noreturn]] void refuse(const char *why) {
    std::fprintf(stderr, "machinefacts: %s\n", why);
    std::fputs(usage_text, stderr);
    std::exit(refused);
}

Options parse_options(int argc, char **argv) {
    enum { keys = 'k', cpuinfo = 'c', sysfs = 's', help = 'h' };
    static const option long_options[] = {
        {"keys", no_argument, nullptr, keys},
        {"cpuinfo", required_argument, nullptr, cpuinfo},
        {"sysfs-cpu0", required_argument, nullptr, sysfs},
        {"help", no_argument, nullptr, help},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1) {
        switch (c) {
            case keys:
                o.keys = true;
                break;
            case cpuinfo:
                o.cpuinfo = optarg;
                break;
            case sysfs:
                o.sysfs_cpu0 = optarg;
                break;
            case help:
                std::fputs(usage_text, stdout);
                std::exit(0);
            case ':':
                refuse((std::string(argv[optind - 1]) + " needs a value").c_str());
            default:
                refuse((std::string("unknown option ") + argv[optind - 1]).c_str());
        }
    }
    if (optind < argc) {
        refuse((std::string("unexpected argument ") + argv[optind]).c_str());
    }
    return o;
}

// What the toolkit believes, gathered once; the two forms print the same facts.
struct Facts {
    std::string processor;
    platform::first_line_rate first_line;  // as found, usable or not
    double first_line_mhz = 0.0;           // 0: no usable rate
    bool front_found = false;
    double front_mhz = 0.0;
    std::vector<double> line_rates;  // every processor's "cpu MHz"
    double tsc_mhz = 0.0;
    platform::core_rate core;
    platform::cache_facts caches;
    platform::page_facts pages;
    int isa = VECTOR_SCALAR;
    facts::I386Answer i386;
    facts::RuntimeAnswer runtime;
};

Facts gather(const Options &o) {
    Facts f;
    // A file named on the command line must be there; the system's may be missing (other
    // architectures, some containers), which is then a fact like any other.
    const groundwork::BoundedText in = groundwork::read_bounded(o.cpuinfo, largest_cpuinfo);
    if (!in.ok() && o.cpuinfo != platform::cpuinfo_path) {
        groundwork::die(failed, "machinefacts: cannot read %s: %s\n", o.cpuinfo.c_str(),
                        in.error == BOUNDED_READ_TOO_LARGE ? "larger than any cpuinfo (16 MiB)"
                                                           : in.reason.c_str());
    }
    const std::string &text = in.text;
    f.first_line = platform::first_line_finding(text);
    f.first_line_mhz = platform::first_line_mhz(text);
    f.front_found = platform::front_mhz(text, &f.front_mhz);
    f.line_rates = platform::every_line_mhz(text);
    f.processor = platform::model_name(text);
    if (o.sysfs_cpu0 == platform::sysfs_cpu0_path) {
        f.caches = platform::cache_facts::get();
    } else {
        struct stat st;
        if (stat(o.sysfs_cpu0.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            groundwork::die(failed, "machinefacts: %s is not a directory\n", o.sysfs_cpu0.c_str());
        }
        f.caches = platform::cache_facts::read(o.sysfs_cpu0);
    }
    f.pages = platform::page_facts::get();
    f.isa = cpu_vector_isa();
    f.tsc_mhz = platform::measured_tsc_mhz(tsc_interval_ms);
    f.core = platform::measured_core_rate(chain_additions, chain_runs);
    f.i386 = facts::probe_i386();
    if (f.i386.kind == facts::I386Answer::native) {
        f.runtime = facts::probe_i386_runtime();
    }
    return f;
}

// A rate as a figure of a line: three decimals for any rate a processor could have, and
// six significant digits (never hundreds) for one that no processor has.
std::string mhz_text(double mhz) {
    char buf[48];
    const bool ordinary =
        std::isfinite(mhz) && std::fabs(mhz) < 1e9 && (mhz == 0.0 || std::fabs(mhz) >= 1e-3);
    std::snprintf(buf, sizeof buf, ordinary ? "%.3f" : "%.6g", mhz);
    return buf;
}

// The timing library's cycle: its rate is the first-line rule's, and without one it counts
// nanoseconds (1 GHz).
double cycle_ns(const Facts &f) {
    return f.first_line_mhz > 0.0 ? 1000.0 / f.first_line_mhz : 1.0;
}

// The rate tidewell counts in: the 512-byte rule's where it finds one it accepts.
bool tidewell_takes_front(const Facts &f) {
    return f.front_found && std::isfinite(f.front_mhz) && f.front_mhz >= platform::lowest_mhz;
}

std::string size_text(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024, mib = kib * kib, gib = mib * kib;
    if (bytes <= 0) {
        return "-";
    }
    if (bytes % gib == 0) {
        return std::to_string(bytes / gib) + " GiB";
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

// The text with every control character (C0, DEL, and C1 as UTF-8 encodes it) shown as '?',
// so that a file cannot drive the terminal it is printed on.
std::string printable(const std::string &text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const auto next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += '?';
            ++k;
        } else {
            out += c < 0x20 || c == 0x7f ? '?' : text[k];
        }
    }
    return out;
}

std::string joined_sizes(const std::vector<std::int64_t> &sizes, const char *separator) {
    std::string text;
    for (const std::int64_t bytes : sizes) {
        text += (text.empty() ? "" : separator) + size_text(bytes);
    }
    return text;
}

void print_rates(const Facts &f) {
    if (f.first_line_mhz > 0.0) {
        std::printf(
            "nominal rate        %.3f MHz by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n",
            f.first_line_mhz);
    } else if (f.first_line.mhz != 0.0) {
        std::printf(
            "nominal rate        %s MHz on the first \"cpu MHz\" line is refused by the timing"
            " library and mhzwatch (not between 1 MHz and 1 THz)\n",
            mhz_text(f.first_line.mhz).c_str());
    } else {
        std::printf(
            "nominal rate        none by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n");
    }
    if (tidewell_takes_front(f)) {
        std::printf(
            "                    %s MHz by \"cpu MHz\" in the first %zu bytes"
            " (tidewell)\n",
            mhz_text(f.front_mhz).c_str(), platform::front_bytes);
    } else if (f.front_found) {
        std::printf(
            "                    %s MHz by \"cpu MHz\" in the first %zu bytes: tidewell refuses"
            " it (not a rate of at least 1 MHz)\n",
            mhz_text(f.front_mhz).c_str(), platform::front_bytes);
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
                f.core.mhz);
    if (f.first_line_mhz > 0.0) {
        std::printf(" (%.2f x nominal)", f.core.mhz / f.first_line_mhz);
    }
    std::printf("\n");
    if (f.core.mhz > 0.0) {
        const double behind = 100.0 * (1.0 - f.core.median_mhz / f.core.mhz);
        std::printf(
            "                    the fastest of %d runs; the median run %.0f %% slower: %s\n",
            chain_runs, behind,
            behind < unsteady_percent
                ? "a steady core"
                : "the core was shared or changed its clock, so take it as a lower bound");
    }
    if (!f.line_rates.empty()) {
        const auto [low, high] = std::minmax_element(f.line_rates.begin(), f.line_rates.end());
        if (*high > rates_apart * *low) {
            std::printf(
                "WARNING             the \"cpu MHz\" lines disagree, %.3f to %.3f MHz: the clock"
                " follows the load, and the toolkit counts in the first processor's\n",
                *low, *high);
        }
    }
    if (tidewell_takes_front(f) && f.tsc_mhz > 0.0) {
        const double ratio = f.front_mhz / f.tsc_mhz;
        if (ratio > rates_apart || ratio < 1.0 / rates_apart) {
            std::printf(
                "WARNING             tidewell's rate is %s x the measured counter's: every"
                " tidewell figure is scaled by it\n",
                mhz_text(ratio).c_str());
        }
    }
}

// The cache table: a column as wide as its widest entry, so that no size is cut.
void print_caches(const platform::cache_facts &c) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"cache", "kernel", "sysconf", "believed", "shared by"}};
    std::vector<std::string> notes = {""};
    const std::vector<int> disagree = c.disagreements();
    for (int level = 1; level <= platform::deepest_level; ++level) {
        const platform::cache_level *believed = platform::find_level(c.believed, level);
        if (believed == nullptr) {
            continue;
        }
        rows.push_back({platform::level_name(level), size_text(platform::bytes_at(c.kernel, level)),
                        size_text(platform::bytes_at(c.sysconf, level)), size_text(believed->bytes),
                        believed->shared_cpus > 0
                            ? std::to_string(believed->shared_cpus) +
                                  (believed->shared_cpus == 1 ? " CPU" : " CPUs")
                            : "-"});
        const bool flagged = std::find(disagree.begin(), disagree.end(), level) != disagree.end();
        notes.push_back(flagged ? "DISAGREE: the kernel's size is believed" : "");
    }
    std::vector<std::size_t> widths = {8, 11, 11, 11, 9};
    for (const Row &row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            line += rows[r][k];
            const bool last = k + 1 == rows[r].size() && notes[r].empty();
            if (!last) {
                line += std::string(widths[k] - rows[r][k].size() + 1, ' ');
            }
        }
        std::printf("%s%s\n", line.c_str(), notes[r].c_str());
    }
    if (c.kernel.empty()) {
        std::printf("the kernel describes no caches: sysconf's sizes are believed\n");
    }
    if (c.line > 0) {
        std::printf("line size           %lld bytes (%s)\n", static_cast<long long>(c.line),
                    c.kernel_line > 0 ? "kernel" : "sysconf");
    } else {
        std::printf("line size           unknown\n");
    }
}

void print_pages(const platform::page_facts &p) {
    std::printf("page size           %s",
                p.base_bytes > 0 ? size_text(p.base_bytes).c_str() : "unknown");
    if (p.huge_bytes.empty()) {
        std::printf("; the kernel offers no huge pages\n");
    } else {
        std::printf("; huge pages of %s\n", joined_sizes(p.huge_bytes, ", ").c_str());
    }
    std::printf("transparent huge    %s\n",
                p.transparent_mode.empty()        ? "unknown (the kernel does not say)"
                : p.transparent_mode == "madvise" ? "madvise (only where a program asks for them)"
                                                  : p.transparent_mode.c_str());
}

void print_i386(const Facts &f) {
    switch (f.i386.kind) {
        case facts::I386Answer::native:
            if (f.runtime.kind == facts::RuntimeAnswer::missing) {
                std::printf(
                    "i386 programs       the kernel runs them, but the 32-bit run-time is missing"
                    " (%s): install %s\n",
                    f.runtime.detail.c_str(), facts::i386_packages);
            } else if (f.runtime.kind == facts::RuntimeAnswer::unknown) {
                std::printf(
                    "i386 programs       the kernel runs them; the 32-bit run-time is unknown:"
                    " %s\n",
                    f.runtime.detail.c_str());
            } else {
                std::printf("i386 programs       run natively\n");
            }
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

void print_plain(const Facts &f) {
    std::printf("processor           %s\n",
                f.processor.empty() ? "unknown" : printable(f.processor).c_str());
    print_rates(f);
    print_caches(f.caches);
    print_pages(f.pages);
    std::printf("vector width        %d bits (%s), as tidewell's kernels dispatch\n",
                vector_isa_bits(f.isa), vector_isa_name(f.isa));
    print_i386(f);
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

const char *runtime_key(facts::RuntimeAnswer::Kind kind) {
    switch (kind) {
        case facts::RuntimeAnswer::present:
            return "present";
        case facts::RuntimeAnswer::missing:
            return "missing";
        case facts::RuntimeAnswer::unknown:
            break;
    }
    return "unknown";
}

void print_keys(const Facts &f) {
    std::printf("processor %s\n", printable(f.processor).c_str());
    std::printf("nominal_mhz %s\n",
                f.first_line_mhz > 0.0 ? mhz_text(f.first_line_mhz).c_str() : "none");
    std::printf("front_mhz %s\n", f.front_found ? mhz_text(f.front_mhz).c_str() : "none");
    std::printf("cycle_ns %.4f\n", cycle_ns(f));
    std::printf("tsc_mhz %.1f\n", f.tsc_mhz);
    std::printf("core_mhz %.1f\n", f.core.mhz);
    std::printf("core_median_mhz %.1f\n", f.core.median_mhz);
    const platform::cache_facts &c = f.caches;
    for (int level = 1; level <= platform::deepest_level; ++level) {
        const std::string name = lowercase(platform::level_name(level));
        const platform::cache_level *believed = platform::find_level(c.believed, level);
        std::printf("%s_kernel_bytes %lld\n", name.c_str(),
                    static_cast<long long>(platform::bytes_at(c.kernel, level)));
        std::printf("%s_sysconf_bytes %lld\n", name.c_str(),
                    static_cast<long long>(platform::bytes_at(c.sysconf, level)));
        std::printf("%s_bytes %lld\n", name.c_str(),
                    static_cast<long long>(believed == nullptr ? 0 : believed->bytes));
        std::printf("%s_shared_cpus %d\n", name.c_str(),
                    believed == nullptr ? 0 : believed->shared_cpus);
    }
    std::string disagree;
    for (int level : c.disagreements()) {
        disagree += (disagree.empty() ? "" : ",") + platform::level_name(level);
    }
    std::printf("caches_disagree %s\n", disagree.empty() ? "none" : disagree.c_str());
    std::printf("line_bytes %lld\n", static_cast<long long>(c.line));
    std::printf("page_bytes %lld\n", static_cast<long long>(f.pages.base_bytes));
    std::string huge;
    for (const std::int64_t bytes : f.pages.huge_bytes) {
        huge += (huge.empty() ? "" : ",") + std::to_string(bytes);
    }
    std::printf("huge_page_bytes %s\n", huge.empty() ? "none" : huge.c_str());
    std::printf("thp_mode %s\n",
                f.pages.transparent_mode.empty() ? "unknown" : f.pages.transparent_mode.c_str());
    std::printf("vector_isa %s\n", vector_isa_name(f.isa));
    std::printf("vector_bits %d\n", vector_isa_bits(f.isa));
    std::printf("i386 %s\n", i386_key(f.i386.kind));
    std::printf("i386_runtime %s\n", runtime_key(f.runtime.kind));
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
    // A failed write is reported by every program's check of standard output at exit.
    return 0;
}
