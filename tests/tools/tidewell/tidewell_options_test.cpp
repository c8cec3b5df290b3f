// The command line read in-process: the chained letter tests, and the limits beyond
// which the tool refuses to run.
#include "options.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "footprint.h"
#include "latency_run.h"
#include "memparm.h"

namespace {

struct Parsed {
    memparm master;
    tidewell::CommandLine line;
};

// Parses "tidewell" followed by args, from fresh globals.
Parsed parse(std::vector<std::string> args) {
    nrofrep = 3;
    chartrev = 0;
    tic = 2096.0;
    args.insert(args.begin(), "tidewell");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    Parsed p{tidewell::default_master(), {}};
    p.line = tidewell::parse_options(static_cast<int>(args.size()), argv.data(), p.master);
    return p;
}

struct Expected {
    int nproc = 1, mxstrds = 20, selector = 0, mxsize = 20, minsize = 6, mxiters = 16;
    int reps = 3, reversed = 0;
    double tic = 2096.0;
    bool help = false;
    char missing = '\0';
    std::string long_option;
    std::optional<unsigned long long> seed;
    bool huge_pages = false, pinning = false;
    std::optional<int> levels;
};

struct ParseCase {
    std::vector<std::string> args;
    Expected expected;
};

TEST(TidewellOptions, ArgumentVectors) {
    const ParseCase cases[] = {
        {{"-p", "2", "-s", "3", "-n", "10", "-r", "4", "-i", "1", "-c", "2", "-m", "9"},
         {.nproc = 2,
          .mxstrds = 3,
          .selector = 9,
          .mxsize = 10,
          .minsize = 4,
          .mxiters = 1,
          .reps = 2}},
        {{"-o", "-t", "1000"}, {.reversed = 1, .tic = 1000}},
        // A value that looks like an option is converted (to 0) and then read as one.
        {{"-p", "-s", "4"}, {.nproc = 0, .mxstrds = 4}},
        {{"-s", "-c", "4"}, {.mxstrds = 0, .reps = 4}},
        {{"-c", "-t", "500"}, {.reps = 0, .tic = 500}},
        // -a takes one value, which counts only for the letters tested after it.
        {{"-a", "7", "-m", "2"}, {.selector = 2}},
        {{"-a", "-c", "5"}, {.reps = 5}},
        {{"-a", "-p", "5"}, {}},
        // Unknown letters, a capital, a bare dash and an empty value change nothing.
        {{"-x", "5"}, {}},
        {{"-P", "4", "-", "3"}, {}},
        {{"-m", ""}, {}},
        // Only the second character counts.
        {{"-pq", "4"}, {.nproc = 4}},
        {{"-tic", "2.5e3", "-p", "3"}, {.nproc = 3, .tic = 2500}},
        // Arguments that are not options are skipped.
        {{"stray", "-i", "7"}, {.mxiters = 7}},
        // -n keeps strtol's rule, the leading number or 0; -i takes a whole number only,
        // and anything else gives 0, which the limits refuse.
        {{"-n", "12abc", "-i", "xyz"}, {.mxsize = 12, .mxiters = 0}},
        {{"-i", "12abc"}, {.mxiters = 0}},
        // ... and a word is still tested as an option by its second character.
        {{"-i", "lots"}, {.mxiters = 0, .reversed = 1}},
        // An option without its value ends parsing; what came before holds, and the letter
        // is kept for the refusal. A value that is itself an option may lack one in turn.
        {{"-p", "4", "-s"}, {.nproc = 4, .missing = 's'}},
        {{"-c", "2", "-t"}, {.reps = 2, .missing = 't'}},
        {{"-a"}, {.missing = 'a'}},
        {{"-mode"}, {.missing = 'm'}},
        {{"-p", "-m"}, {.nproc = 0, .missing = 'm'}},
        // Help ends parsing wherever it stands, also as the value of an option; a word
        // that does not start with a dash asks for nothing.
        {{"-h"}, {.help = true}},
        {{"--help", "-p", "3"}, {.help = true}},
        {{"-p", "3", "-help", "-m"}, {.nproc = 3, .help = true}},
        {{"-c", "-h", "-m", "2"}, {.reps = 0, .help = true}},
        {{"-a", "xh", "-m", "2"}, {.selector = 2}},
        {{"-o", "--helpful"}, {.reversed = 1, .long_option = "--helpful"}},
        // Any argument of two dashes but --help is named, wherever it stands, also as a
        // value; only the first is kept.
        {{"--version"}, {.long_option = "--version"}},
        {{"-c", "--c=2"}, {.reps = 0, .long_option = "--c=2"}},
        {{"-p", "2", "--", "--x"}, {.nproc = 2, .long_option = "--"}},
        {{"--bogus", "-h"}, {.help = true, .long_option = "--bogus"}},
        // -S takes a whole decimal seed; anything else gives one beyond every seed.
        {{"-S", "42", "-m", "4"}, {.selector = 4, .seed = 42}},
        {{"-S", "9007199254740991"}, {.seed = 9007199254740991}},
        {{"-S", "9007199254740992"}, {.seed = 9007199254740992}},
        {{"-S", "-1"}, {.seed = 9007199254740992}},
        {{"-S", "99999999999999999999"}, {.seed = 9007199254740992}},
        {{"-S", "7x"}, {.seed = 9007199254740992}},
        {{"-S"}, {.missing = 'S'}},
        // -H and -B take no value; the run carries them to every test.
        {{"-B", "-m", "4", "-H"}, {.selector = 4, .huge_pages = true, .pinning = true}},
        {{"-HB", "2"}, {.huge_pages = true}},
        // -L takes the curve's levels; a value that is not wholly a number gives 0, which
        // the limits refuse, and is still tested as an option.
        {{"-m", "4", "-L", "5"}, {.selector = 4, .levels = 5}},
        {{"-L", "12abc"}, {.levels = 0}},
        {{"-L", "-c", "2"}, {.reps = 2, .levels = 0}},
        {{"-L"}, {.missing = 'L'}},
        // Unknown single letters stay ignored, with their values.
        {{"-x", "5", "-q"}, {}},
        // Out of the int range: saturated, so that the limits see it.
        {{"-p", "99999999999"}, {.nproc = INT32_MAX}},
    };
    for (const ParseCase &c : cases) {
        std::string line;
        for (const std::string &a : c.args) {
            line += " '" + a + "'";
        }
        SCOPED_TRACE("tidewell" + line);
        const Parsed p = parse(c.args);
        const Expected &e = c.expected;
        EXPECT_EQ(p.master.nProc, e.nproc);
        EXPECT_EQ(p.master.mxstrds, e.mxstrds);
        EXPECT_EQ(p.line.run.selector, e.selector);
        EXPECT_EQ(p.line.help, e.help);
        EXPECT_EQ(p.line.missing_value, e.missing);
        EXPECT_EQ(p.line.long_option, e.long_option);
        EXPECT_EQ(p.line.run.seed, e.seed);
        EXPECT_EQ(p.line.run.huge_pages, e.huge_pages);
        EXPECT_EQ(p.line.run.pinning, e.pinning);
        EXPECT_EQ(p.line.run.curve_levels, e.levels);
        EXPECT_EQ(p.master.mxsize, e.mxsize);
        EXPECT_EQ(p.master.minsize, e.minsize);
        EXPECT_EQ(p.master.mxiters, e.mxiters);
        EXPECT_EQ(nrofrep, e.reps);
        EXPECT_EQ(chartrev, e.reversed);
        EXPECT_EQ(tic, e.tic);
        EXPECT_EQ(p.master.mode, 0);
        EXPECT_EQ(p.master.optsel, 0);
        EXPECT_EQ(p.master.rep, 1);
    }
}

struct LimitCase {
    std::vector<std::string> args;
    std::string refusal;  // empty: accepted
};

const std::string rate_refusal = "the clock rate (-t) must be a finite number of MHz, at least 1";
const std::string selector_refusal =
    "the test (-m) must be 0 to 7, 8 for the sweeps 0 to 6, or 9 for the bandwidth tests";

const std::string latency_iterations =
    "the base iteration count (-i) of the latency tests must be 1 to 1024: each of a cell's "
    "samples lasts 64 microseconds per iteration";
const std::string curve_test_refusal =
    "the loaded-latency curve (-L) is a latency test's: -m 4, 5 or 6";
const std::string curve_loaders_refusal =
    "the loaded-latency curve (-L) needs loaders beside the chase: -p 2 or more";
const std::string curve_levels_refusal =
    "the levels of load (-L) must be a whole number from 2 to 20";
const std::string seed_refusal = "the seed (-S) must be a whole number from 0 to 9007199254740991";

TEST(TidewellOptions, LimitsOfTheDataModel) {
    const LimitCase cases[] = {
        {{"-p", "16", "-c", "7", "-i", "134217727"}, ""},
        {{"-c", "1", "-s", "1"}, ""},
        {{"-i", "1", "-t", "1"}, ""},
        {{"-m", "3"}, ""},
        {{"-m", "9"}, ""},
        {{"-m", "6"}, ""},
        {{"-m", "8"}, ""},
        // The pairs are the hand-over test's processes.
        {{"-m", "7", "-p", "2"},
         "the core-to-core latency test (-m 7) takes no -p: it runs one pair of processors at a "
         "time"},
        {{"-m", "11"}, selector_refusal},
        {{"-m", "-1"}, selector_refusal},
        {{"-m", "10"}, selector_refusal},
        {{"-c", "0"}, "the repetitions (-c) must be 1 to 7"},
        {{"-c", "-2"}, "the repetitions (-c) must be 1 to 7"},
        {{"-s", "0"}, "the number of strides (-s) must be at least 1"},
        {{"-s", "-3"}, "the number of strides (-s) must be at least 1"},
        {{"-m", "2", "-n"}, "option -n needs a value"},
        {{"-t"}, "option -t needs a value"},
        // A missing value is named before anything its absence left out of range.
        {{"-p", "-c"}, "option -c needs a value"},
        // Help is never refused.
        {{"-p", "0", "-h"}, ""},
        // 23 sizes fit the matrix, and so does no size at all.
        {{"-n", "22", "-r", "0"}, ""},
        {{"-n", "3", "-r", "9"}, ""},
        {{"-p", "17"}, "the number of processes (-p) must be 1 to 16"},
        {{"-p", "0"}, "the number of processes (-p) must be 1 to 16"},
        {{"-p", "99999999999"}, "the number of processes (-p) must be 1 to 16"},
        {{"-c", "8"}, "the repetitions (-c) must be 1 to 7"},
        {{"-n", "23", "-r", "0"}, "at most 23 working-set sizes (-n minus -r at most 22)"},
        {{"-n", "31"}, "the working-set exponents (-n, -r) must be 0 to 30"},
        {{"-r", "-1"}, "the working-set exponents (-n, -r) must be 0 to 30"},
        {{"-r", "40"}, "the working-set exponents (-n, -r) must be 0 to 30"},
        {{"-i", "134217728"}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-i", "99999999999"}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-i", "0"}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-i", "-5"}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-i", "5x"}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-i", ""}, "the base iteration count (-i) must be 1 to 134217727"},
        {{"-t", "0"}, rate_refusal},
        {{"-t", "0.999"}, rate_refusal},
        {{"-t", "1e-320"}, rate_refusal},
        {{"-t", "-2000"}, rate_refusal},
        {{"-t", "nan"}, rate_refusal},
        {{"-t", "inf"}, rate_refusal},
        {{"-t", "1e999"}, rate_refusal},
        {{"-t", "1000MHz"}, rate_refusal},
        {{"-t", ""}, rate_refusal},
        // A long option is refused first, unless help was asked for.
        {{"--version", "-p", "17"},
         "unknown option --version (the options are a dash and one letter)"},
        {{"--bogus", "-h"}, ""},
        // A latency sample lasts 64 microseconds per base iteration: bounded there, and only
        // where a latency test runs.
        {{"-m", "4", "-i", "1024"}, ""},
        {{"-m", "9", "-i", "134217727"}, ""},
        {{"-m", "4", "-i", "1025"}, latency_iterations},
        {{"-m", "6", "-i", "134217727"}, latency_iterations},
        {{"-m", "8", "-i", "2000"}, latency_iterations},
        {{"-m", "4", "-S", "0"}, ""},
        {{"-m", "4", "-S", "9007199254740991"}, ""},
        {{"-m", "4", "-S", "9007199254740992"}, seed_refusal},
        {{"-m", "4", "-S", "x"}, seed_refusal},
        // A curve is a latency test's, with at least one loader, at 2 to 20 levels; it walks
        // the largest set alone, so -r does not count against the matrix.
        {{"-m", "4", "-p", "2", "-L", "2"}, ""},
        {{"-m", "5", "-p", "3", "-L", "20"}, ""},
        {{"-m", "6", "-p", "2", "-L", "9", "-n", "23", "-r", "0"}, ""},
        {{"-m", "0", "-p", "2", "-L", "5"}, curve_test_refusal},
        {{"-m", "3", "-p", "2", "-L", "5"}, curve_test_refusal},
        {{"-m", "7", "-L", "5"}, curve_test_refusal},
        {{"-m", "8", "-p", "2", "-L", "5"}, curve_test_refusal},
        {{"-m", "9", "-p", "2", "-L", "5"}, curve_test_refusal},
        {{"-m", "4", "-L", "5"}, curve_loaders_refusal},
        {{"-m", "4", "-p", "1", "-L", "5"}, curve_loaders_refusal},
        {{"-m", "4", "-p", "2", "-L", "1"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", "0"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", "-3"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", "21"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", "5x"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", "2.5"}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L", ""}, curve_levels_refusal},
        {{"-m", "4", "-p", "2", "-L"}, "option -L needs a value"},
        // The set must hold one step of the chase: the line, or the largest stride of -s
        // (3 elements, 24 bytes, with -s 3).
        {{"-m", "6", "-p", "2", "-L", "3", "-s", "3", "-n", "2"}, ""},
        {{"-m", "6", "-p", "2", "-L", "3", "-s", "3", "-n", "1"},
         "the chase's working set of 2^1 elements (-n) is smaller than one step of its chase, 24 "
         "bytes"},
        {{"-m", "5", "-p", "2", "-L", "3", "-n", "0"},
         "the chase's working set of 2^0 elements (-n) is smaller than one step of its chase, " +
             std::to_string(tidewell::believed_line_bytes()) + " bytes"},
    };
    for (const LimitCase &c : cases) {
        std::string line;
        for (const std::string &a : c.args) {
            line += " '" + a + "'";
        }
        SCOPED_TRACE("tidewell" + line);
        const Parsed p = parse(c.args);
        EXPECT_EQ(tidewell::refusal(p.master, p.line), c.refusal);
    }
}

TEST(TidewellOptions, WorkingSetsBeyondTheMachinesMemoryAreRefused) {
    // 16 processes of two 8 GiB arrays each.
    const auto memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    if (memory >= (std::uint64_t{1} << 38)) {
        GTEST_SKIP() << "this machine holds 256 GiB of working sets";
    }
    const Parsed p = parse({"-n", "30", "-r", "10", "-p", "16"});
    EXPECT_EQ(tidewell::refusal(p.master, p.line),
              "the working sets of 16 process(es) of 2^30 elements (-n) cannot be allocated");
}

// The machine's memory holds what all processes of a run hold at once: two arrays in every
// bandwidth process, one set for a latency test's chase and one for each of its loaders.
TEST(TidewellOptions, TheMachinesMemoryHoldsEachTestsProcessesAsTheyMapTheirSets) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    const std::size_t loader = tidewell::latency::loader_bytes();
    ASSERT_GE(loader, std::size_t{64} << 20);
    const std::string loaders = std::to_string(loader >> 20) + " MiB";
    struct Case {
        std::vector<std::string> args;
        std::uint64_t memory;
        std::string refusal;
    };
    const Case cases[] = {
        // 4 GiB and two loaders fit 23 GiB, where three processes of two arrays would not.
        {{"-m", "4", "-n", "29", "-p", "3"}, 23 * gib, ""},
        {{"-m", "9", "-n", "29", "-p", "3"},
         23 * gib,
         "the working sets of 3 process(es) of 2^29 elements (-n) cannot be allocated"},
        {{"-m", "8", "-n", "29", "-p", "3"},
         23 * gib,
         "the working sets of 3 process(es) of 2^29 elements (-n) cannot be allocated"},
        {{"-m", "5", "-n", "29", "-p", "3"},
         4 * gib + loader,
         "the working sets of the chase, 2^29 elements (-n), and of 2 loader(s) (-p), " + loaders +
             " each, exceed the machine's memory"},
        {{"-m", "5", "-n", "29", "-p", "3"}, 4 * gib + 2 * loader, ""},
        {{"-m", "6", "-n", "29"},
         4 * gib - 1,
         "the chase's working set of 2^29 elements (-n) cannot be allocated"},
        {{"-m", "6", "-n", "29"}, 4 * gib, ""},
        // On huge pages a set holds whole 2 MiB pages.
        {{"-m", "4", "-n", "17"}, 2 * mib - 1, ""},
        {{"-m", "4", "-n", "17", "-H"},
         2 * mib - 1,
         "the chase's working set of 2^17 elements (-n) cannot be allocated"},
        {{"-m", "0", "-n", "17", "-p", "2"}, 2 * (2 * mib + 8192), ""},
        {{"-m", "0", "-n", "17", "-p", "2", "-H"},
         2 * (4 * mib) - 1,
         "the working sets of 2 process(es) of 2^17 elements (-n) cannot be allocated"},
        {{"-m", "0", "-n", "17", "-p", "2", "-H"}, 2 * (4 * mib), ""},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) {
            line += " " + a;
        }
        SCOPED_TRACE("tidewell" + line + ", " + std::to_string(c.memory) + " bytes");
        const Parsed p = parse(c.args);
        EXPECT_EQ(tidewell::memory_refusal(p.master, p.line.run, c.memory), c.refusal);
    }
}

TEST(TidewellOptions, ExponentsBecomeElementCounts) {
    Parsed p = parse({"-n", "30", "-r", "0"});
    tidewell::exponents_to_sizes(p.master);
    EXPECT_EQ(p.master.mxsize, 1 << 30);
    EXPECT_EQ(p.master.minsize, 1);
}

}  // namespace

// Both arrays of a bandwidth process start on a cache line at every size, from the heap
// proper and from the mappings it makes for large blocks: a vector load must not straddle
// two lines in one run and not in the next.
TEST(BandwidthArrays, StartOnACacheLineAtEverySize) {
    for (const int exponent : {0, 3, 10, 13, 14, 15, 16, 17, 20, 23}) {
        SCOPED_TRACE("2^" + std::to_string(exponent) + " elements");
        // Something else on the heap first, so that the arrays do not start where it does.
        const std::unique_ptr<char[]> before(new char[24]);
        const tidewell::BandwidthArrays arrays(std::int64_t{1} << exponent, false);
        ASSERT_NE(arrays.a(), nullptr);
        ASSERT_NE(arrays.b(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arrays.a()) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arrays.b()) % 64, 0u);
    }
}
