// machinefacts' two forms of literal facts: every line and key, the verdicts at their edges,
// the measured column and its warning, and what becomes of a file's control characters.
// Nothing here is of this machine.
#include "facts.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "program.h"

namespace {

namespace platform = groundwork::platform;

// Binary units: the expected text shows 32 * kib as 32 KiB and 1024 * mib as 1 GiB.
constexpr std::int64_t kib = 1024, mib = kib * kib;

// A machine whose kernel and sysconf disagree on L3, whose kernel says nothing of L2, and
// whose chase stepped at 32 K, 512 K and 8 M.
facts::Facts example() {
    facts::Facts f;
    f.processor = "Example CPU";
    // Found, at 2400 MHz; with it the toolkit cycle is 1000 / 2400 = 0.4167 ns, as the expected
    // text shows.
    f.first_line = {true, 2400.0};
    f.first_line_mhz = 2400.0;
    f.front_found = true;
    f.front_mhz = 2400.0;
    // The two per-line rates agree, and the expected text carries no warning about them.
    f.line_rates = {2400.0, 2400.0};
    f.tsc_mhz = 2400.0;
    // Fastest 3000.0 MHz, median 2990.0, 400 runs, 336 near the fastest: printed as 1.25 x nominal
    // (3000 / 2400) and 84 % (336 / 400).
    f.core = {3000.0, 2990.0, 400, 336};
    // Kernel entries end with the count of CPUs sharing the level (1 and 4); sysconf's end with 0,
    // printed as - and keyed as 0.
    f.caches.kernel = {{1, "L1d", 32 * kib, 1}, {3, "L3", 16 * mib, 4}};
    f.caches.sysconf = {{1, "L1d", 32 * kib, 0}, {2, "L2", 1 * mib, 0}, {3, "L3", 256 * mib, 0}};
    // Believed takes the kernel's L3 of 16 MiB over sysconf's 256 MiB, and sysconf's L2 where the
    // kernel has none; the L3 mismatch is what caches_disagree reports.
    f.caches.believed = platform::believed_caches(f.caches.kernel, f.caches.sysconf);
    f.caches.kernel_line = f.caches.line = 64;
    // Each measured step prints as a range up to twice its size: 32 K-64 K, 512 K-1 M, 8 M-16 M.
    f.measured = {{32 * kib, 512 * kib, 8 * mib}};
    f.pages.base_bytes = 4096;
    // Printed as 2 MiB, 1 GiB and keyed as the byte counts joined by a comma.
    f.pages.huge_bytes = {2 * mib, 1024 * mib};
    f.pages.huge_known = true;
    f.pages.transparent_mode = "madvise";
    // AVX prints as 256 bits.
    f.isa = VECTOR_AVX;
    f.i386.kind = facts::I386Answer::native;
    f.runtime.kind = facts::RuntimeAnswer::present;
    return f;
}

// Matches whole lines exactly, so a prefix or a substring of a line does not count.
bool has_line(const std::string &text, const std::string &line) {
    const std::vector<std::string> lines = support::lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Maps each line's text before its first space to the rest; a line without a space maps to an
// empty value.
std::map<std::string, std::string> keys_of(const std::string &text) {
    std::map<std::string, std::string> keys;
    for (const std::string &line : support::lines(text)) {
        const std::size_t space = line.find(' ');
        // emplace keeps the first line of a repeated key.
        keys.emplace(line.substr(0, space),
                     space == std::string::npos ? "" : line.substr(space + 1));
    }
    return keys;
}

TEST(FactsText, EveryLineOfAnExampleMachine) {
    const std::vector<std::string> expected = {
        "processor           Example CPU",
        "nominal rate        2400.000 MHz by the first \"cpu MHz\" line (timing library, mhzwatch)",
        "                    2400.000 MHz by \"cpu MHz\" in the first 512 bytes (tidewell)",
        "toolkit cycle       0.4167 ns: the thread's CPU time at 2400.000 MHz",
        "time-stamp counter  2400.0 MHz measured against CLOCK_MONOTONIC",
        "core rate now       3000.0 MHz measured by a chain of dependent additions (1.25 x "
        "nominal)",
        "                    the fastest of 400 runs of 0.17 ms; 84 % of them within 1 % of it: a "
        "rate the core held again and again",
        "cache    kernel      sysconf     believed    measured    shared by",
        "L1d      32 KiB      32 KiB      32 KiB      32 K-64 K   1 CPU",
        "L2       -           1 MiB       1 MiB       512 K-1 M   -",
        "L3       16 MiB      256 MiB     16 MiB      8 M-16 M    4 CPUs    DISAGREE: the kernel's "
        "size is believed",
        "line size           64 bytes (kernel)",
        "page size           4 KiB; huge pages of 2 MiB, 1 GiB",
        "transparent huge    madvise (only where a program asks for them)",
        "vector width        256 bits (avx), as tidewell's kernels dispatch",
        "i386 programs       run natively",
    };
    // Comparing whole line lists also fails on an added, dropped or reordered line.
    EXPECT_EQ(support::lines(facts::plain_text(example())), expected);
}

TEST(FactsText, EveryKeyOfAnExampleMachineInItsPlace) {
    // L4 keys appear with zeros though the example has no L4; the fixed list checks both presence
    // and order.
    const std::vector<std::string> expected = {
        "processor Example CPU",
        "nominal_mhz 2400.000",
        "front_mhz 2400.000",
        "cycle_ns 0.4167",
        "tsc_mhz 2400.0",
        "core_mhz 3000.0",
        "core_median_mhz 2990.0",
        "core_runs 400",
        "core_near_runs 336",
        "l1d_kernel_bytes 32768",
        "l1d_sysconf_bytes 32768",
        "l1d_bytes 32768",
        "l1d_shared_cpus 1",
        "l2_kernel_bytes 0",
        "l2_sysconf_bytes 1048576",
        "l2_bytes 1048576",  // only sysconf knows it
        "l2_shared_cpus 0",  // sysconf does not say
        "l3_kernel_bytes 16777216",
        "l3_sysconf_bytes 268435456",
        "l3_bytes 16777216",
        "l3_shared_cpus 4",
        "l4_kernel_bytes 0",
        "l4_sysconf_bytes 0",
        "l4_bytes 0",
        "l4_shared_cpus 0",
        "l1d_measured_bytes 32768",
        "l2_measured_bytes 524288",
        "l3_measured_bytes 8388608",
        "caches_disagree L3",
        "line_bytes 64",
        "page_bytes 4096",
        "huge_page_bytes 2097152,1073741824",
        "thp_mode madvise",
        "vector_isa avx",
        "vector_bits 256",
        "i386 native",
        "i386_runtime present",
    };
    EXPECT_EQ(support::lines(facts::keys_text(example())), expected);
}

// The share printed is the share judged: a figure shown as 10 % gets one verdict.
TEST(FactsText, TheCoresVerdictIsDecidedOnTheFigureItPrints) {
    const std::string held = "a rate the core held again and again";
    const std::string bound =
        "the core was shared or changed its clock, so take it as a lower bound";
    struct Case {
        int near_runs;  // of 400
        std::string shown;
    };
    // The verdict turns between 9 % and 10 % as printed: 38 of 400 is 9.5 %, printed 10 % and
    // judged held, while 37 of 400 is 9.25 %, printed 9 % and judged a lower bound.
    const Case cases[] = {
        {39, "10 % of them within 1 % of it: " + held},  // 9.75 %
        {38, "10 % of them within 1 % of it: " + held},  // 9.5 %
        {37, "9 % of them within 1 % of it: " + bound},  // 9.25 %
        {1, "0 % of them within 1 % of it: " + bound},   // only the fastest
        {400, "100 % of them within 1 % of it: " + held},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.near_runs);
        facts::Facts f = example();
        // Only near_runs changes, so the share shown is near_runs / 400.
        f.core.near_runs = c.near_runs;
        EXPECT_TRUE(has_line(facts::plain_text(f),
                             "                    the fastest of 400 runs of 0.17 ms; " + c.shown))
            << facts::plain_text(f);
    }
    // Nothing measured: no verdict at all.
    facts::Facts none = example();
    none.core = {};
    // Searching the whole text, not one line, shows that no line mentions a fastest run.
    EXPECT_EQ(facts::plain_text(none).find("the fastest of"), std::string::npos);
}

// A level that the loads see far smaller than it is believed is one line; levels that the
// chase alone found, or did not find, are rows all the same.
TEST(FactsText, TheMeasuredLevelsBesideTheBelievedOnes) {
    const std::string warning_508 =
        "WARNING             L3 measured 8 M-16 M, far below the 508 MiB believed: this process "
        "gets only part of it (a guest's share of a host's cache, or one that others fill)";
    facts::Facts guest = example();
    // With no kernel caches, sysconf's sizes are believed, 508 MiB for L3.
    guest.caches.kernel.clear();
    guest.caches.sysconf = {
        {1, "L1d", 48 * kib, 0}, {2, "L2", 1 * mib, 0}, {3, "L3", 508 * mib, 0}};
    // The believed list is a stored field, recomputed here to follow the changed sources.
    guest.caches.believed = platform::believed_caches(guest.caches.kernel, guest.caches.sysconf);
    const std::string text = facts::plain_text(guest);
    // 508 MiB is 63.5 times the measured 8 M, far past the eightfold range within which no warning
    // is printed.
    EXPECT_TRUE(has_line(text, warning_508)) << text;
    // The L3 row shows - for the kernel's size and for the sharing CPUs, since neither source
    // gives them.
    EXPECT_TRUE(has_line(text, "L3       -           508 MiB     508 MiB     8 M-16 M    -"))
        << text;
    EXPECT_TRUE(has_line(text, "the kernel describes no caches: sysconf's sizes are believed"));

    // Within eight times the measured level: no line (16 MiB believed, 8 M-16 M measured).
    EXPECT_EQ(facts::plain_text(example()).find("WARNING"), std::string::npos);

    facts::Facts sparse = example();
    // Only L1d is known, while the chase measured a second step at 256 K and no third.
    sparse.caches.believed = {{1, "L1d", 32 * kib, 1}};
    sparse.caches.kernel = sparse.caches.believed;
    sparse.caches.sysconf.clear();
    sparse.measured = {{32 * kib, 256 * kib, 0}};
    const std::string sparse_text = facts::plain_text(sparse);
    // The measured-only level shows - in the kernel, sysconf, believed and sharing columns.
    EXPECT_TRUE(has_line(sparse_text, "L2       -           -           -           256 K-512 K -"))
        << sparse_text;
    // The leading newline restricts the match to a row that begins with L3.
    EXPECT_EQ(sparse_text.find("\nL3 "), std::string::npos) << sparse_text;
    // A missing third step keys as 0; an absent key would read as an empty string here.
    EXPECT_EQ(keys_of(facts::keys_text(sparse))["l3_measured_bytes"], "0");
}

// A long size widens its column instead of being cut.
TEST(FactsText, ALongSizeWidensItsColumn) {
    facts::Facts f = example();
    // 999999999999 KiB, about 1.0e15 bytes, still fits an int64; printed, it takes 16 characters,
    // more than a 12-character column holds.
    f.caches.kernel[1].bytes = 999999999999 * kib;
    f.caches.believed = platform::believed_caches(f.caches.kernel, f.caches.sysconf);
    const std::string text = facts::plain_text(f);
    // The kernel and believed columns widen to 17, the entry and one space, while sysconf and
    // measured stay at 12.
    EXPECT_TRUE(has_line(text,
                         "cache    kernel           sysconf     believed         measured  "
                         "  shared by"))
        << text;
    EXPECT_TRUE(has_line(text,
                         "L3       999999999999 KiB 256 MiB     999999999999 KiB 8 M-16 M  "
                         "  4 CPUs    DISAGREE: the kernel's size is believed"))
        << text;
}

// Where the kernel hides its description, neither huge pages nor their absence is a fact.
TEST(FactsText, PagesTheKernelDoesNotDescribeAreUnknown) {
    struct Case {
        bool known;
        std::vector<std::int64_t> huge;
        std::string line, key;
    };
    // huge_known false gives unknown whatever the list; true with an empty list gives none;
    // otherwise the byte counts.
    const Case cases[] = {
        {false,
         {},
         "page size           4 KiB; huge pages unknown (the kernel does not say)",
         "unknown"},
        {true, {}, "page size           4 KiB; the kernel offers no huge pages", "none"},
        {true, {2 * mib}, "page size           4 KiB; huge pages of 2 MiB", "2097152"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        facts::Facts f = example();
        f.pages.huge_known = c.known;
        f.pages.huge_bytes = c.huge;
        // The transparent mode is set to match whether the kernel described pages; only the huge
        // page line and key are checked.
        f.pages.transparent_mode = c.known ? "never" : "";
        EXPECT_TRUE(has_line(facts::plain_text(f), c.line)) << facts::plain_text(f);
        EXPECT_EQ(keys_of(facts::keys_text(f))["huge_page_bytes"], c.key);
    }
}

// A machine that says nothing: every line in its fallback form, and still every key, in its
// place, since a script must find each one whatever the machine tells.
TEST(FactsText, EveryLineAndKeyOfAMachineThatSaysNothing) {
    // A default Facts with only the i386 detail set, so the i386 line ends with that detail.
    facts::Facts f;
    f.i386.detail = "the probe could not start";
    const std::vector<std::string> lines = {
        "processor           unknown",
        "nominal rate        none by the first \"cpu MHz\" line (timing library, mhzwatch)",
        "                    none by \"cpu MHz\" in the first 512 bytes (tidewell measures the "
        "counter instead)",
        "toolkit cycle       1.0000 ns: without a rate the timing library counts nanoseconds",
        "time-stamp counter  0.0 MHz measured against CLOCK_MONOTONIC",
        "core rate now       0.0 MHz measured by a chain of dependent additions",
        "cache    kernel      sysconf     believed    measured    shared by",
        "the kernel describes no caches: sysconf's sizes are believed",
        "line size           unknown",
        "page size           unknown; huge pages unknown (the kernel does not say)",
        "transparent huge    unknown (the kernel does not say)",
        "vector width        64 bits (scalar), as tidewell's kernels dispatch",
        "i386 programs       unknown: the probe could not start",
    };
    // Without a rate the cycle is 1.0000 ns, and the default vector ISA prints as 64-bit scalar.
    EXPECT_EQ(support::lines(facts::plain_text(f)), lines);
    const std::vector<std::string> key_lines = {
        "processor ",  // a file without a model name
        "nominal_mhz none",
        "front_mhz none",
        "cycle_ns 1.0000",
        "tsc_mhz 0.0",
        "core_mhz 0.0",
        "core_median_mhz 0.0",
        "core_runs 0",
        "core_near_runs 0",
        "l1d_kernel_bytes 0",
        "l1d_sysconf_bytes 0",
        "l1d_bytes 0",
        "l1d_shared_cpus 0",
        "l2_kernel_bytes 0",
        "l2_sysconf_bytes 0",
        "l2_bytes 0",
        "l2_shared_cpus 0",
        "l3_kernel_bytes 0",
        "l3_sysconf_bytes 0",
        "l3_bytes 0",
        "l3_shared_cpus 0",
        "l4_kernel_bytes 0",
        "l4_sysconf_bytes 0",
        "l4_bytes 0",
        "l4_shared_cpus 0",
        "l1d_measured_bytes 0",
        "l2_measured_bytes 0",
        "l3_measured_bytes 0",
        "caches_disagree none",
        "line_bytes 0",
        "page_bytes 0",
        "huge_page_bytes unknown",
        "thp_mode unknown",
        "vector_isa scalar",
        "vector_bits 64",
        "i386 unknown",
        "i386_runtime unknown",
    };
    // Every key is printed with none, unknown or 0 rather than left out, in the same order as for
    // the full example.
    EXPECT_EQ(support::lines(facts::keys_text(f)), key_lines);
}

// Each answer of the two i386 probes: the line that says what a user does about it, and the
// keys a script reads.
TEST(FactsText, EachI386AnswerHasItsLineAndKeys) {
    using I386 = facts::I386Answer;
    using Runtime = facts::RuntimeAnswer;
    struct Case {
        I386 i386;
        Runtime runtime;
        std::string line, i386_key, runtime_key;
    };
    // Only a native answer's line mentions the run-time; the other kinds leave the runtime answer
    // default, whose key reads unknown.
    const Case cases[] = {
        {{I386::native, ""}, {Runtime::present, ""}, "run natively", "native", "present"},
        {{I386::native, ""},
         {Runtime::missing, "/lib/ld-linux.so.2"},
         "the kernel runs them, but the 32-bit run-time is missing (/lib/ld-linux.so.2): install "
         "libc6-i386, lib32gcc-s1, lib32stdc++6",
         "native",
         "missing"},
        {{I386::native, ""},
         {Runtime::unknown, "no memory file"},
         "the kernel runs them; the 32-bit run-time is unknown: no memory file",
         "native",
         "unknown"},
        {{I386::refused, "Exec format error"},
         {},
         "refused by the kernel (Exec format error): the toolkit runs them through qemu-i386",
         "refused",
         "unknown"},
        {{I386::interpreted, "/usr/bin/qemu-i386"},
         {},
         "handed by the kernel to /usr/bin/qemu-i386",
         "interpreted",
         "unknown"},
        {{I386::unknown, "no memory file"}, {}, "unknown: no memory file", "unknown", "unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        facts::Facts f = example();
        f.i386 = c.i386;
        f.runtime = c.runtime;
        // The i386 line is the last line of the plain text.
        EXPECT_EQ(support::lines(facts::plain_text(f)).back(), "i386 programs       " + c.line);
        const std::vector<std::string> keys = support::lines(facts::keys_text(f));
        // Guards the two indexes below: the i386 keys are the last two.
        ASSERT_GE(keys.size(), 2u);
        EXPECT_EQ(keys[keys.size() - 2], "i386 " + c.i386_key);
        EXPECT_EQ(keys.back(), "i386_runtime " + c.runtime_key);
    }
}

// What a file says is shown, never obeyed: every control character, in whatever form, is a
// '?', and any other text passes as it is.
TEST(FactsText, EveryControlCharacterIsShownAsAQuestionMark) {
    struct Case {
        const char *name;
        std::string text, shown;
    };
    // A two-byte UTF-8 C1 character becomes one '?', a lone byte from 0x80 to 0x9f one '?' each,
    // and such a byte inside a complete UTF-8 sequence passes; in a cut sequence the lead and a
    // trailing 0xc2 stay while the stranded 0x80 becomes '?'.
    const Case cases[] = {
        {"C0, escape, DEL",
         "Fast\x1b[2J\x07"
         "CPU\r\x7f",
         "Fast?[2J?CPU??"},
        {"C1 as UTF-8",
         "a\xc2\x9b"
         "31m\xc2\x80\xc2\x9f",
         "a?31m??"},
        {"C1 as a raw byte",
         "a\x9b"
         "31m\x80\x85\x9f",
         "a?31m???"},
        {"UTF-8 passes, continuation bytes in C1's range too",
         "\xc3\xa9 \xc4\x81 \xe2\x80\x94 \xf0\x9f\x98\x80 \xc2\xa0",
         "\xc3\xa9 \xc4\x81 \xe2\x80\x94 \xf0\x9f\x98\x80 \xc2\xa0"},
        {"a cut sequence leaves its C1-range byte a control",
         "\xe2\x80"
         "x\xc2",
         "\xe2?x\xc2"},
        {"Latin-1 letters pass", "caf\xe9", "caf\xe9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // printable is checked on its own and through both renderings, where the processor name is
        // the first line.
        EXPECT_EQ(facts::printable(c.text), c.shown);
        facts::Facts f = example();
        f.processor = c.text;
        EXPECT_EQ(support::lines(facts::plain_text(f))[0], "processor           " + c.shown);
        EXPECT_EQ(support::lines(facts::keys_text(f))[0], "processor " + c.shown);
    }
}

}  // namespace
