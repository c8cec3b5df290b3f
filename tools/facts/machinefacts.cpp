// machinefacts: what the toolkit believes about this machine, every figure from the platform
// module that the tools themselves ask: the nominal rate by each cpuinfo rule and what a
// cycle of the timing library therefore is, the time-stamp counter's and the core's rates
// measured now, the caches as the kernel and sysconf report them (disagreements flagged),
// the ones believed and where a chase through growing working sets really slows, the line
// size, the page sizes, tidewell's vector width, and whether the kernel and the installed
// run-time run i386 programs. Plain text, or `key value` lines for scripts (--keys).
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "die.h"
#include "facts.h"

namespace {

namespace platform = groundwork::platform;

constexpr char usage_text[] = "usage: machinefacts [--keys] [--cpuinfo FILE] [--sysfs-cpu0 DIR]\n";
constexpr int refused = 2;
constexpr int failed = 1;

constexpr double tsc_interval_ms = 50.0;
// The chase runs from a page to twice the largest level believed, so that the last level's
// step has a size beyond it; at least far enough for any level a guest gets of a host's
// last one, at most what a second or two can chase.
constexpr std::int64_t chase_smallest = 4 << 10;
constexpr std::int64_t chase_least_largest = 64 << 20;
constexpr std::int64_t chase_most_largest = 256 << 20;
constexpr std::int64_t fallback_line = 64;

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

facts::Facts gather(const Options &o) {
    facts::Facts f;
    // A file named on the command line must be there; the system's may be missing (other
    // architectures, some containers), which is then a fact like any other.
    // Only the window every reader of the file reads, so that each rule says here what the
    // tool that uses it finds.
    const platform::cpuinfo_text in = platform::read_cpuinfo_window(o.cpuinfo.c_str());
    if (in.error != 0 && o.cpuinfo != platform::cpuinfo_path) {
        groundwork::die(failed, "machinefacts: cannot read %s: %s\n", o.cpuinfo.c_str(),
                        bounded_reason(in.error));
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
    f.core = platform::measured_core_rate();
    std::int64_t largest = chase_least_largest;
    for (const platform::cache_level &level : f.caches.believed) {
        largest = std::max(largest, std::min(2 * level.bytes, chase_most_largest));
    }
    f.measured = facts::measured_levels(facts::latency_steps(facts::measured_latencies(
        chase_smallest, largest, f.caches.line > 0 ? f.caches.line : fallback_line)));
    f.i386 = facts::probe_i386();
    if (f.i386.kind == facts::I386Answer::native) {
        f.runtime = facts::probe_i386_runtime();
    }
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    const facts::Facts f = gather(o);
    std::fputs((o.keys ? facts::keys_text(f) : facts::plain_text(f)).c_str(), stdout);
    // A failed write is reported by every program's check of standard output at exit.
    return 0;
}
