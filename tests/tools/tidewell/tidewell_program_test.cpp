// tidewell run as a user runs it, in a scratch directory: the native build, and the i386
// deliverable (through qemu-i386 where the kernel refuses 32-bit code).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpuinfo.h"
#include "ending_signals.h"
#include "files.h"
#include "job.h"
#include "program.h"
#include "tidewell_runs.h"

namespace {

const std::vector<std::string> banner = {"", "QVS tidewell - Ranvel Characterization",
                                         "Tidewell Characterization Toolkit v0.9h", ""};

using support::Job;
using tidewell_test::native;
using tidewell_test::script;
using tidewell_test::tidewell;

std::vector<std::string> files_in(const support::TempDir &dir) {
    return support::files_in(dir.path());
}

// A line of output that is either exact or, for measured numbers, a pattern.
struct Line {
    std::string text;
    bool pattern = false;
};

void expect_lines(const std::vector<std::string> &actual, const std::vector<Line> &expected) {
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (expected[k].pattern) {
            EXPECT_TRUE(std::regex_match(actual[k], std::regex(expected[k].text)))
                << "line " << k << ": " << actual[k];
        } else {
            EXPECT_EQ(actual[k], expected[k].text) << "line " << k;
        }
    }
}

std::vector<Line> with_banner(std::vector<Line> rest) {
    std::vector<Line> all(banner.begin(), banner.end());
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

const Line clock_line_1000 = {"Specified/Evaluated Clock Resolution (Option -t): 1000.00 MHz"};

std::vector<Line> summary(int values) {
    return {{"          \\d+ outliers \\(values lower than 0\\.75\\*max\\), out of " +
                 std::to_string(values) + " values",
             true},
            {"          arithmetic mean of all \\(percentage\\) standard deviations: "
             "-?\\d+\\.\\d\\d %",
             true},
            {"          after outlier exclusion: -?\\d+\\.\\d\\d %", true}};
}

using tidewell_test::oversubscribed;
using tidewell_test::oversubscribed_chase;
using tidewell_test::sharing_line;
using tidewell_test::usable_processors;

class TidewellRun : public ::testing::TestWithParam<std::string> {};

TEST_P(TidewellRun, AllFourTestsInTwoProcessesTwice) {
    support::TempDir dir;
    const support::Outcome run = tidewell(GetParam(),
                                          {"-m", "9", "-c", "2", "-p", "2", "-s", "3", "-n", "10",
                                           "-r", "6", "-i", "1", "-t", "1000"},
                                          dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, sharing_line(2));

    const char *headers[] = {"Load Sum (%d)    - Working Set: 8 KByte; Strides: 3",
                             "Const Store (%d) - Working Set: 8 KByte; Strides: 3",
                             "Load Copy (%d)   - Working Set: 2*8 KByte; Strides: 3",
                             "Copy Store (%d)  - Working Set: 2*8 KByte; Strides: 3"};
    std::vector<Line> expected = {clock_line_1000, {""}};
    for (int test = 0; test < 4; ++test) {
        for (int k = 1; k <= 2; ++k) {
            char header[80];
            std::snprintf(header, sizeof header, headers[test], k);
            expected.push_back({header});
            expected.push_back({"                  Starting 2 processes..."});
            expected.push_back({"                  Tests running..."});
        }
        expected.push_back(
            {"          Maximum results in: chart.m" + std::to_string(test) + ".p2.max"});
        // 2 processes x 2 repetitions x 3 strides x 5 sizes.
        for (const Line &l : summary(60)) {
            expected.push_back(l);
        }
        expected.push_back(
            {"          Totals of 2 processes in: chart.m" + std::to_string(test) + ".p2.sum"});
    }
    expect_lines(support::lines(run.out), with_banner(expected));

    // The result files and the totals, and no temporary data file left behind.
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"chart.m0.p2.max", "chart.m0.p2.sum", "chart.m1.p2.max",
                                        "chart.m1.p2.sum", "chart.m2.p2.max", "chart.m2.p2.sum",
                                        "chart.m3.p2.max", "chart.m3.p2.sum"}));
    const char *labels[] = {"Load sum   ", "Const store", "Load copy  ", "Copy store "};
    for (int test = 0; test < 4; ++test) {
        for (const char *suffix : {".max", ".sum"}) {
            SCOPED_TRACE(std::string(labels[test]) + suffix);
            const std::string cells = "(\\s*(\\d+\\.\\d\\d|inf)){5}";
            expect_lines(support::lines(support::read_file(
                             dir.file("chart.m" + std::to_string(test) + ".p2" + suffix))),
                         {{std::string(labels[test]) + "   0.5 K     1 K     2 K     4 K     8 K"},
                          {"       1   " + cells, true},
                          {"       2   " + cells, true},
                          {"       3   " + cells, true}});
        }
    }
}

// Two processes write the totals beside the maxima, one process writes none; the totals of
// a load are real rates, never zero.
TEST_P(TidewellRun, TotalsOfTwoProcessesAndNoneOfOne) {
    for (const int processes : {2, 1}) {
        SCOPED_TRACE(std::to_string(processes) + " process(es)");
        support::TempDir dir;
        const std::string p = std::to_string(processes);
        const support::Outcome run = tidewell(
            GetParam(), {"-m", "0", "-p", p, "-c", "2", "-s", "1", "-r", "10", "-n", "14"}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> out = support::lines(run.out);
        const std::string totals_line = "          Totals of 2 processes in: chart.m0.p2.sum";
        if (processes == 1) {
            EXPECT_EQ(files_in(dir), std::vector<std::string>{"chart.m0.p1.max"});
            EXPECT_EQ(std::count(out.begin(), out.end(), totals_line), 0);
            continue;
        }
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"chart.m0.p2.max", "chart.m0.p2.sum"}));
        // The line comes last, after the spread of the maxima.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), totals_line);
        const std::vector<std::string> max =
            support::lines(support::read_file(dir.file("chart.m0.p2.max")));
        const std::vector<std::string> sum =
            support::lines(support::read_file(dir.file("chart.m0.p2.sum")));
        ASSERT_EQ(sum.size(), 2u) << testing::PrintToString(sum);
        ASSERT_EQ(max.size(), 2u);
        EXPECT_EQ(sum[0], max[0]);
        EXPECT_EQ(sum[0], "Load sum        8 K    16 K    32 K    64 K   128 K");
        EXPECT_TRUE(std::regex_match(sum[1], std::regex(R"(       1   (\s*\d+\.\d\d){5})")))
            << sum[1];
        EXPECT_EQ(sum[1].find("    0.00"), std::string::npos) << sum[1];
    }
}

// The memory a run needs is counted as each of its processes maps it, under a limit of the
// address space that the run's processes inherit (setrlimit RLIMIT_AS, as ulimit -v sets
// it): a bandwidth process holds two arrays, a latency run one set for the chase and one of
// 64 MiB or more for each loader. What does not fit is refused before the first
// measurement, naming the loader where its set is what does not fit.
TEST_P(TidewellRun, WorkingSetsAreCountedAsEachProcessMapsThem) {
    struct Case {
        int limit_kib;
        std::vector<std::string> args;
        std::string refusal;  // a pattern of the line on standard error; empty: the run goes on
    };
    const std::string loader =
        "tidewell: the working set of a loader \\(-p\\), \\d+ MiB, cannot be allocated";
    const Case cases[] = {
        // A chase of 16 MiB fits 58 MiB with and without huge pages' alignment; its loader
        // does not, which once failed a process after the chase had run.
        {60000, {"-m", "4", "-n", "21", "-r", "21"}, ""},
        {60000, {"-m", "4", "-n", "21", "-r", "21", "-H"}, ""},
        {60000, {"-m", "4", "-n", "21", "-r", "21", "-p", "2"}, loader},
        {60000, {"-m", "5", "-n", "10", "-r", "10", "-p", "3", "-H"}, loader},
        // A loaded-latency curve holds the same sets as a loaded latency table.
        {60000, {"-m", "4", "-n", "21", "-p", "2", "-L", "5"}, loader},
        {60000,
         {"-m", "6", "-n", "23", "-s", "1", "-p", "2", "-L", "3"},
         "tidewell: the chase's working set of 2\\^23 elements \\(-n\\) cannot be allocated"},
        {400000, {"-m", "5", "-n", "21", "-p", "2", "-L", "2"}, ""},
        {60000,
         {"-m", "6", "-n", "23", "-r", "23", "-s", "1"},
         "tidewell: the chase's working set of 2\\^23 elements \\(-n\\) cannot be allocated"},
        // One set of 256 MiB fits 390 MiB; the two arrays of a bandwidth test do not.
        {400000, {"-m", "4", "-n", "25", "-r", "25"}, ""},
        {400000,
         {"-m", "8", "-n", "25", "-r", "25", "-s", "1"},
         "tidewell: the working sets of 1 process\\(es\\) of 2\\^25 elements \\(-n\\) cannot be "
         "allocated"},
    };
    // An i386 program that the kernel refuses runs under qemu-i386, whose own address space
    // the limit would bind instead of the program's.
    const support::Outcome probe =
        support::run({"sh", "-c", "exec \"$0\" -p 0 2>/dev/null", GetParam()});
    if (probe.status != 2) {
        GTEST_SKIP() << "this kernel does not run " << GetParam() << " itself";
    }
    for (const Case &c : cases) {
        std::vector<std::string> argv = {
            "sh",       "-c", "ulimit -v " + std::to_string(c.limit_kib) + " && exec \"$0\" \"$@\"",
            GetParam(), "-c", "1",
            "-i",       "1",  "-t",
            "1000"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown = "ulimit -v " + std::to_string(c.limit_kib) + ";";
        for (const std::string &a : c.args) {
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        support::TempDir dir;
        const support::Outcome run = support::run(argv, {.cwd = dir.path()});
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(files_in(dir).size(), 1u);
        } else {
            EXPECT_EQ(run.status, 2);
            ASSERT_FALSE(run.err.empty());
            EXPECT_TRUE(std::regex_match(support::lines(run.err).front(), std::regex(c.refusal)))
                << run.err;
            EXPECT_EQ(files_in(dir), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, TidewellRun,
                         ::testing::Values(support::bin_path("x86_64/tidewell"),
                                           support::bin_path("tidewell")),
                         [](const auto &info) { return info.index == 0 ? "x86_64" : "i386"; });

TEST(Tidewell, DefaultsRunTheWholeStrideTableAndEverySize) {
    support::TempDir dir;
    const support::Outcome run = tidewell(native(), {"-c", "1"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    expect_lines(support::lines(run.out),
                 with_banner({{"Specified/Evaluated Clock Resolution \\(Option -t\\): "
                               "\\d+\\.\\d\\d MHz",
                               true},
                              {""},
                              {"Load Sum (1)    - Working Set: 8192 KByte; Strides: 20"},
                              {"                  Starting 1 process..."},
                              {"                  Test running..."},
                              {"          Maximum results in: chart.m0.p1.max"},
                              {"          warning: no repetitions, results likely contain "
                               "badly wrong values"}}));
    const std::vector<std::string> table =
        support::lines(support::read_file(dir.file("chart.m0.p1.max")));
    ASSERT_EQ(table.size(), 19u);
    EXPECT_EQ(table[0],
              "Load sum      0.5 K     1 K     2 K     4 K     8 K    16 K    32 K    64 K   128 K"
              "   256 K   512 K     1 M     2 M     4 M     8 M");
    EXPECT_TRUE(table[16].starts_with("      16   "));
    EXPECT_TRUE(table[17].starts_with("      32   "));
    EXPECT_TRUE(table[18].starts_with("      64   "));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"chart.m0.p1.max"});
}

TEST(Tidewell, NoArgumentsPrintTheUsage) {
    support::TempDir dir;
    const support::Outcome run = tidewell(native(), {}, dir);
    EXPECT_EQ(run.status, 2);
    expect_lines(
        support::lines(run.out),
        with_banner({{"Usage: " + native() +
                      " -m <mode> [-p] [-s] [-n] [-r] [-i] [-t] [-c] [-o] [-H] [-B] [-S] [-L]"},
                     {"       -m <mode>    :   0 = load sum test"},
                     {"                        1 = const store test"},
                     {"                        2 = load copy test"},
                     {"                        3 = copy store test"},
                     {"                        4 = random latency test"},
                     {"                        5 = paged latency test"},
                     {"                        6 = stride latency test"},
                     {"                        7 = core-to-core latency test"},
                     {"                        8 = all tests"},
                     {"                        9 = all bandwidth tests"},
                     {"       [-c <nofrep> ]   Default: 3"},
                     {"       [-p <nProc>  ]   Default: 1"},
                     {"       [-s <mxstrds>]   Default: 20"},
                     {"       [-n <mxsize> ]   Default: 20 (8388608 Bytes)"},
                     {"       [-r <minsize>]   Default: 6 (512 Bytes)"},
                     {"       [-i <mxiters>]   Default: 16"},
                     {"       [-o          ]   Reversed Output"},
                     {"       [-H          ]   Huge Pages"},
                     {"       [-B          ]   Bind Process k to the k-th Processor"},
                     {"       [-S <seed>   ]   Seed of the Random Chains; Default: a "
                      "Fresh One"},
                     {"       [-L <levels> ]   Latency under Load: a Curve of 2 to 20 "
                      "Levels"},
                     {"       \\[-t <tics/us>\\]   Default: [1-9]\\d*\\.\\d\\d", true}}));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

TEST(Tidewell, HelpPrintsTheUsageAndMeasuresNothing) {
    support::TempDir dir;
    const std::string usage = tidewell(native(), {}, dir).out;
    dir.write("chart.m0.p1.max", "an earlier result\n");
    // Wherever it stands, also where an option would take it as its value.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-h"}, {"--help"}, {"-m", "0", "-c", "1", "-help"}, {"-p", "-h"}}) {
        SCOPED_TRACE(args.back());
        const support::Outcome run = tidewell(native(), args, dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, usage);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"chart.m0.p1.max"});
        EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), "an earlier result\n");
    }
}

const std::string selector_refusal =
    "the test (-m) must be 0 to 7, 8 for the sweeps 0 to 6, or 9 for the bandwidth tests";

std::string long_option(const std::string &arg) {
    return "unknown option " + arg + " (the options are a dash and one letter)";
}
const std::string latency_iterations =
    "the base iteration count (-i) of the latency tests must be 1 to 1024: each of a cell's "
    "samples lasts 64 microseconds per iteration";
const std::string seed_refusal = "the seed (-S) must be a whole number from 0 to 9007199254740991";

TEST(Tidewell, OptionsBeyondTheDataModelAreRefusedBeforeAnythingRuns) {
    struct Refused {
        std::string binary;
        std::vector<std::string> args;
        std::string reason;
    };
    const Refused cases[] = {
        {native(), {"-p", "17"}, "the number of processes (-p) must be 1 to 16"},
        {native(), {"-c", "8"}, "the repetitions (-c) must be 1 to 7"},
        // What once measured nothing, a table of zeros or one without strides, and ended 0.
        {native(), {"-m", "11"}, selector_refusal},
        // The core-to-core test's processes are its pairs.
        {native(),
         {"-m", "7", "-p", "2"},
         "the core-to-core latency test (-m 7) takes no -p: it runs one pair of processors at a "
         "time"},
        {native(), {"-m", "10"}, selector_refusal},
        {native(), {"-m", "-1"}, selector_refusal},
        {native(), {"-c", "0"}, "the repetitions (-c) must be 1 to 7"},
        {native(), {"-c", "-2"}, "the repetitions (-c) must be 1 to 7"},
        {native(), {"-s", "0"}, "the number of strides (-s) must be at least 1"},
        // An option without its value once ran the defaults.
        {native(), {"-c", "1", "-m"}, "option -m needs a value"},
        {support::bin_path("tidewell"), {"-p", "2", "-t"}, "option -t needs a value"},
        {native(),
         {"-n", "23", "-r", "0"},
         "at most 23 working-set sizes (-n minus -r at most 22)"},
        {native(), {"-n", "31"}, "the working-set exponents (-n, -r) must be 0 to 30"},
        {native(), {"-i", "134217728"}, "the base iteration count (-i) must be 1 to 134217727"},
        {native(), {"-i", "0"}, "the base iteration count (-i) must be 1 to 134217727"},
        {native(), {"-t", "0"}, "the clock rate (-t) must be a finite number of MHz, at least 1"},
        {support::bin_path("tidewell"),
         {"-t", "nan"},
         "the clock rate (-t) must be a finite number of MHz, at least 1"},
        // A long option is none of the tool's: it once ran the default measurement.
        {native(), {"--version"}, long_option("--version")},
        {native(), {"--bogus"}, long_option("--bogus")},
        {support::bin_path("tidewell"), {"--c=2"}, long_option("--c=2")},
        {native(), {"-m", "4", "-c", "1", "--verbose"}, long_option("--verbose")},
        {native(), {"-a", "--", "-m", "1"}, long_option("--")},
        // A latency sample of 64 microseconds per iteration: 2^27 iterations once counted
        // no load at all on i386, and wrote infinity after minutes.
        {support::bin_path("tidewell"),
         {"-m", "4", "-c", "1", "-r", "8", "-n", "8", "-i", "134217727"},
         latency_iterations},
        {native(), {"-m", "8", "-i", "1025"}, latency_iterations},
        {native(), {"-m", "4", "-S", "-1"}, seed_refusal},
        {support::bin_path("tidewell"), {"-m", "5", "-S", "9007199254740992"}, seed_refusal},
        {native(), {"-m", "5", "-S", "12ab"}, seed_refusal},
        // Two arrays of 2 GiB do not fit a 32-bit address space.
        {support::bin_path("tidewell"),
         {"-n", "28"},
         "a working set of 2^28 elements (-n) does not fit the address space"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        support::TempDir dir;
        dir.write("chart.m0.p1.max", "an earlier result\n");
        const support::Outcome run = tidewell(c.binary, c.args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "tidewell: " + c.reason + "\n");
        const std::vector<std::string> out = support::lines(run.out);
        ASSERT_EQ(out.size(), banner.size() + 23);
        EXPECT_EQ(out[banner.size()],
                  "Usage: " + c.binary +
                      " -m <mode> [-p] [-s] [-n] [-r] [-i] [-t] [-c] [-o] [-H] [-B] [-S] [-L]");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"chart.m0.p1.max"});
        EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), "an earlier result\n");
    }
}

TEST(Tidewell, RefusedOptionsShowTheDeterminedRateAsTheDefaultOfT) {
    support::TempDir dir;
    const std::string plain = support::lines(tidewell(native(), {}, dir).out).back();
    const support::Outcome run = tidewell(native(), {"-t", "1234.5", "-p", "17"}, dir);
    EXPECT_EQ(run.status, 2);
    const std::string refused = support::lines(run.out).back();
    EXPECT_NE(refused, "       [-t <tics/us>]   Default: 1234.50");
    EXPECT_TRUE(std::regex_match(
        refused, std::regex(R"(       \[-t <tics/us>\]   Default: [1-9]\d*\.\d\d)")))
        << refused;
    // Read from the file, the rate is the same in both runs (measured, it varies a little).
    double mhz = 0.0;
    if (groundwork::platform::front_mhz(groundwork::platform::cpuinfo_path, &mhz)) {
        EXPECT_EQ(refused, plain);
    }
}

// What the tool says on standard error when it cannot use a name: a file that is there
// (left by a killed run, as a rule), or something that is not a regular file.
std::string cannot_open_taken(const std::string &name) {
    return "Can't open " + name +
           ": File exists (left by a run that was killed? remove it if no other run is using "
           "this folder)\n";
}
std::string cannot_open_not_regular(const std::string &name) {
    return "Can't open " + name + ": not a regular file (move it away, or run in another folder)\n";
}

// A small run whose files go wrong: one stride, one size.
const std::vector<std::string> small_run = {"-s", "1",  "-n", "6",  "-r",
                                            "6",  "-c", "1",  "-t", "1000"};

std::vector<std::string> with(std::vector<std::string> args, const std::string &option,
                              const std::string &value) {
    args.push_back(option);
    args.push_back(value);
    return args;
}

TEST(Tidewell, LinkPlantedAtATemporaryFileFailsTheRunBeforeItMeasures) {
    // Process 1's file, which a child makes, and process 0's, which the driver makes.
    for (const std::string name : {"chart.m0.p2.out.r1.2f", "chart.m0.p2.out.r1.1f"}) {
        SCOPED_TRACE(name);
        support::TempDir dir;
        const std::string victim = dir.write("victim", "untouched\n");
        ASSERT_EQ(symlink(victim.c_str(), dir.file(name).c_str()), 0);
        const support::Outcome run = tidewell(native(), with(small_run, "-p", "2"), dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.timed_out);
        const std::vector<std::string> out = support::lines(run.out);
        EXPECT_EQ(run.err, cannot_open_not_regular(name));
        EXPECT_EQ(std::count(out.begin(), out.end(),
                             "Load Sum (1)    - Working Set: 0 KByte; "
                             "Strides: 1"),
                  0);
        EXPECT_EQ(support::read_file(victim), "untouched\n");
        EXPECT_FALSE(support::run({"test", "-e", dir.file("chart.m0.p2.max")}).status == 0);
    }
}

// Something other than a regular file at a name the tool writes: a link to a file that must
// stay untouched, a FIFO (which must not hold the run up), a directory, a device (the
// null device's numbers: nothing must be written to it).
enum class Planted { link, fifo, directory, device };

void plant(const support::TempDir &dir, Planted kind, const std::string &name) {
    const std::string path = dir.file(name);
    switch (kind) {
        case Planted::link:
            ASSERT_EQ(symlink(dir.write("victim", "untouched\n").c_str(), path.c_str()), 0);
            break;
        case Planted::fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Planted::directory:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Planted::device:
            ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
            break;
    }
}

// What is at the name afterwards: the same kind of thing, unchanged.
void expect_planted(const support::TempDir &dir, Planted kind, const std::string &name) {
    struct stat st {};
    ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name << " is gone";
    switch (kind) {
        case Planted::link:
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(support::read_file(dir.file("victim")), "untouched\n");
            break;
        case Planted::fifo:
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            break;
        case Planted::directory:
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            break;
        case Planted::device:
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            break;
    }
}

TEST(Tidewell, NothingButARegularFileAtAnyNameIsUsed) {
    // The temporary files of the process that goes on and of a child, and the result file.
    const std::string names[] = {"chart.m0.p2.out.r1.1f", "chart.m0.p2.out.r1.2f",
                                 "chart.m0.p2.max"};
    std::vector<std::pair<Planted, const char *>> kinds = {
        {Planted::link, "link"}, {Planted::fifo, "FIFO"}, {Planted::directory, "directory"}};
    // Only the superuser makes device nodes.
    if (geteuid() == 0) {
        kinds.push_back({Planted::device, "device"});
    }
    for (const auto &[kind, kind_name] : kinds) {
        for (const std::string &name : names) {
            SCOPED_TRACE(std::string(kind_name) + " at " + name);
            support::TempDir dir;
            plant(dir, kind, name);
            std::vector<std::string> argv = {native()};
            const std::vector<std::string> args = with(small_run, "-p", "2");
            argv.insert(argv.end(), args.begin(), args.end());
            const support::Outcome run =
                support::run(argv, {.cwd = dir.path(), .timeout_seconds = 20});
            ASSERT_FALSE(run.timed_out);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, cannot_open_not_regular(name));
            expect_planted(dir, kind, name);
            // The run removed the files it made; what was planted is all that is left.
            std::vector<std::string> left = {name};
            if (kind == Planted::link) {
                left.push_back("victim");
            }
            std::sort(left.begin(), left.end());
            EXPECT_EQ(files_in(dir), left);
            if (name.ends_with("f")) {
                EXPECT_FALSE(support::run({"test", "-e", dir.file("chart.m0.p2.max")}).status == 0);
            }
        }
    }
}

std::string trimmed(const std::string &text) {
    return text.substr(0, text.find_last_not_of('\n') + 1);
}

// A repetition long enough (hundreds of milliseconds) for a script to act inside it.
const std::string long_repetitions = "-s 1 -n 10 -r 10 -i 300000 -t 1000";

// Starts a run with `options` and long repetitions in the background, its output in run.out
// and run.err; once the second repetition's header is out (so the first repetition's files
// are complete), `action` runs; then the run's status goes to run.status and `after` runs.
support::Outcome act_in_second_repetition(const support::TempDir &dir, const std::string &options,
                                          const std::string &action,
                                          const std::string &after = "") {
    return script(dir, "\"$1\" " + options + " " + long_repetitions +
                           " > run.out 2> run.err & run=$!\n"
                           "await \"grep -q 'Load Sum (2)' run.out\" $run\n" +
                           action + "wait $run; echo $? > run.status\n" + after);
}

TEST(Tidewell, AFileAtAnyTemporaryNameOfTheRunIsRefusedBeforeItMeasures) {
    struct Taken {
        std::vector<std::string> args;
        std::string name;
    };
    // At the first name; at a name of a later repetition and process; and at a name of the
    // last test of all four, which a run used to reach only after measuring the others.
    const Taken cases[] = {{small_run, "chart.m0.p1.out.r1.1f"},
                           {with(with(small_run, "-p", "2"), "-c", "2"), "chart.m0.p2.out.r2.2f"},
                           {with(with(small_run, "-m", "9"), "-c", "3"), "chart.m3.p1.out.r3.1f"}};
    for (const Taken &c : cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        dir.write(c.name, "a killed run's data\n");
        const support::Outcome run = tidewell(native(), c.args, dir);
        EXPECT_EQ(run.status, 1);
        expect_lines(support::lines(run.out), with_banner({clock_line_1000, {""}}));
        EXPECT_EQ(run.err, cannot_open_taken(c.name));
        EXPECT_EQ(support::read_file(dir.file(c.name)), "a killed run's data\n");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{c.name});
    }
}

TEST(Tidewell, ASecondRunInTheSameDirectoryNeverMixesItsDataWithTheFirst) {
    support::TempDir dir;
    // The first run is held still once its first temporary file exists; the second, with
    // the same test and process count but other sizes, runs meanwhile.
    const support::Outcome r = script(
        dir, "\"$1\" -c 3 " + long_repetitions +
                 " > first.out 2>&1 & first=$!\n"
                 "await '[ -e chart.m0.p1.out.r1.1f ]' $first\n"
                 "kill -STOP $first\n"
                 "\"$1\" -c 1 -s 1 -n 6 -r 6 -t 1000 > second.out 2>&1; echo $? > second.status\n"
                 "kill -CONT $first; wait $first; echo $? > first.status\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("second.status"))), "1");
    EXPECT_EQ(support::lines(support::read_file(dir.file("second.out"))).back() + "\n",
              cannot_open_taken("chart.m0.p1.out.r1.1f"));
    EXPECT_EQ(trimmed(support::read_file(dir.file("first.status"))), "0")
        << support::read_file(dir.file("first.out"));
    // The result is the first run's, from its own data only.
    EXPECT_EQ(support::lines(support::read_file(dir.file("chart.m0.p1.max"))).front(),
              "Load sum        8 K");
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"chart.m0.p1.max", "first.out", "first.status",
                                        "second.out", "second.status"}));
}

TEST(Tidewell, AKilledProcessEndsTheRunWithoutItsTemporaryFiles) {
    support::TempDir dir;
    // The second repetition's header is out once the first repetition's processes have
    // ended; its other process is then killed in the middle of its sweep.
    const support::Outcome r =
        act_in_second_repetition(dir, "-p 2 -c 3",
                                 "await '[ -n \"$(cat /proc/$run/task/$run/children)\" ]' $run\n"
                                 "kill -KILL $(cat /proc/$run/task/$run/children)\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
    EXPECT_EQ(
        support::read_file(dir.file("run.err")),
        sharing_line(2) +
            "parallel runtime: process 1 was killed by signal 9 inside the parallel section\n");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"run.err", "run.out", "run.status"}));
}

TEST(Tidewell, AMissingTemporaryFileStopsTheAnalysisAndTheUnreadFilesStay) {
    support::TempDir dir;
    // Once the second repetition's header is out, the first repetition's files are all
    // written; the run is held still while the file of its second process goes.
    const support::Outcome r = act_in_second_repetition(dir, "-p 2 -c 2",
                                                        "kill -STOP $run\n"
                                                        "rm chart.m0.p2.out.r1.2f\n"
                                                        "kill -CONT $run\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
    EXPECT_EQ(support::read_file(dir.file("run.err")), sharing_line(2));
    EXPECT_EQ(support::lines(support::read_file(dir.file("run.out"))).back(),
              "Can't open input file for reading chart.m0.p2.out.r1.2f");
    // The file read before the gap is gone; those after it stay, and no result is written.
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"chart.m0.p2.out.r2.1f", "chart.m0.p2.out.r2.2f", "run.err",
                                        "run.out", "run.status"}));
}

// Runs a script as script() does, in a mount namespace of its own, where `disk` is a
// tmpfs of `size` (e.g. "8k"): it goes with the namespace, whatever the test does. The
// script starts in the directory, so what it writes outside `disk` stays for the test.
support::Outcome on_small_disk(const support::TempDir &dir, const std::string &size,
                               const std::string &text) {
    dir.write("in_namespace.sh", "mkdir -p disk && mount -t tmpfs -o size=" + size +
                                     " tidewell-disk disk || exit 77\n" + text);
    const support::Outcome r = support::run({"unshare", "-m", "sh", "in_namespace.sh", native()},
                                            {.cwd = dir.path(), .timeout_seconds = 120});
    unlink(dir.file("in_namespace.sh").c_str());
    rmdir(dir.file("disk").c_str());
    return r;
}

// Four matrices of 3840 bytes, one page each, and a page for the earlier result: a disk of
// two or three pages fills while the run measures, a limit of 4 blocks (2 KiB) cuts every
// matrix short. The earlier result stays whole, the draft goes, and the summary of what
// there was is printed as partial; the next run is not blocked.
TEST(Tidewell, DataLostWhileMeasuringNeverReplacesTheEarlierResult) {
    const std::string run_in_disk =
        "cd disk && echo 'an earlier result' > chart.m0.p2.max\n"
        "\"$1\" -p 2 -c 2 -s 1 -n 6 -r 6 -t 1000 > ../run.out 2> ../run.err\n"
        "echo $? > ../run.status; ls -A > ../left; cat chart.m0.p2.max > ../result\n";
    struct Filling {
        std::string what;
        std::string size;    // of the disk
        std::string before;  // said before the run, in the folder of the test
    };
    const Filling cases[] = {
        {"a disk of 8 KiB", "8k", ""},
        {"a disk of 12 KiB", "12k", ""},
        // The size limit ends the run through a failed write, not by its signal.
        {"ulimit -f 4", "64k", "ulimit -f 4\n"},
    };
    for (const Filling &c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const support::Outcome r = on_small_disk(dir, c.size, c.before + run_in_disk);
        if (r.status == 77) {
            GTEST_SKIP() << "cannot mount a small file system here: " << r.err;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1")
            << support::read_file(dir.file("run.err"));
        EXPECT_EQ(support::read_file(dir.file("result")), "an earlier result\n");
        EXPECT_EQ(support::read_file(dir.file("left")), "chart.m0.p2.max\n");
        const std::vector<std::string> out =
            support::lines(support::read_file(dir.file("run.out")));
        EXPECT_GE(std::count(out.begin(), out.end(), "Couldn't output temp data"), 1);
        EXPECT_EQ(std::count(out.begin(), out.end(),
                             "          Data lost, chart.m0.p2.max left as it was; the figures "
                             "below are partial"),
                  1);
        EXPECT_EQ(
            std::count(out.begin(), out.end(), "          Maximum results in: chart.m0.p2.max"), 0);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(out.back().starts_with("          after outlier exclusion: ")) << out.back();
    }
    // Without the limit, the next run in the same folder finds nothing in its way.
    support::TempDir dir;
    const support::Outcome limited =
        script(dir,
               "(ulimit -f 4; exec \"$1\" -p 2 -c 2 -s 1 -n 6 -r 6 -t 1000) > /dev/null 2>&1\n"
               "echo $? > first.status\n"
               "\"$1\" -p 2 -c 2 -s 1 -n 6 -r 6 -t 1000 > /dev/null 2> second.err\n"
               "echo $? > second.status\n");
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("first.status"))), "1");
    EXPECT_EQ(trimmed(support::read_file(dir.file("second.status"))), "0")
        << support::read_file(dir.file("second.err"));
}

TEST(Tidewell, AChildThatCannotCreateItsFileEndsTheRunThroughTheRuntime) {
    support::TempDir dir;
    // The name is free when the run starts; a link appears there while the processes of
    // the second repetition measure.
    const support::Outcome r =
        act_in_second_repetition(dir, "-p 3 -c 2", "ln -s /nonexistent chart.m0.p3.out.r2.3f\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
    EXPECT_EQ(support::read_file(dir.file("run.err")),
              sharing_line(3) + cannot_open_not_regular("chart.m0.p3.out.r2.3f") +
                  "parallel runtime: process 2 exited with status 1 inside the parallel section\n");
    // Everything the run made is gone; the link is not the run's.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"chart.m0.p3.out.r2.3f", "run.err",
                                                       "run.out", "run.status"}));
}

TEST(Tidewell, LinkPlantedAtTheResultFileFailsTheRunBeforeItMeasures) {
    support::TempDir dir;
    const std::string victim = dir.write("victim", "untouched\n");
    ASSERT_EQ(symlink(victim.c_str(), dir.file("chart.m0.p1.max").c_str()), 0);
    const support::Outcome run = tidewell(native(), small_run, dir);
    EXPECT_EQ(run.status, 1);
    expect_lines(support::lines(run.out), with_banner({clock_line_1000, {""}}));
    EXPECT_EQ(run.err, cannot_open_not_regular("chart.m0.p1.max"));
    EXPECT_EQ(support::read_file(victim), "untouched\n");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"chart.m0.p1.max", "victim"}));
}

TEST(Tidewell, UnwritableDirectoryFailsTheRun) {
    support::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    std::vector<std::string> argv = {native()};
    argv.insert(argv.end(), small_run.begin(), small_run.end());
    // Permissions do not hold the superuser back: run as nobody instead.
    if (geteuid() == 0) {
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const support::Outcome run = support::run(argv, {.cwd = dir.path(), .timeout_seconds = 60});
    chmod(dir.path().c_str(), 0755);
    if (run.status == 127 || run.out.empty()) {
        GTEST_SKIP() << "cannot run the tool without privileges here: " << run.err;
    }
    // Found before the first measurement: the result could not be saved there.
    EXPECT_EQ(run.status, 1);
    expect_lines(support::lines(run.out), with_banner({clock_line_1000, {""}}));
    EXPECT_EQ(run.err,
              "Can't open chart.m0.p1.max: Permission denied (run in a folder you may write to)\n");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

// Whether a file in the directory can be made immutable (chattr +i): the superuser's way to
// a file that can be neither removed nor written, where the file system has the attribute.
bool can_make_immutable(const support::TempDir &dir, std::string &why) {
    const std::string probe = dir.write("probe", "");
    const support::Outcome set = support::run({"chattr", "+i", probe});
    support::run({"chattr", "-i", probe});
    unlink(probe.c_str());
    why = set.err;
    return set.status == 0;
}

TEST(Tidewell, ATemporaryFileThatCannotBeRemovedFailsTheRun) {
    support::TempDir dir;
    std::string why;
    if (!can_make_immutable(dir, why)) {
        GTEST_SKIP() << "cannot make a file immutable here: " << why;
    }
    // Once the second repetition's header is out, the first repetition's file is complete;
    // made immutable, it outlives its reading.
    const support::Outcome r = act_in_second_repetition(
        dir, "-c 2", "chattr +i chart.m0.p1.out.r1.1f\n", "chattr -i chart.m0.p1.out.r1.1f\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
    EXPECT_EQ(support::read_file(dir.file("run.err")),
              "tidewell: cannot remove chart.m0.p1.out.r1.1f: Operation not permitted\n");
    // The analysis went on to its summary and the result.
    const std::vector<std::string> out = support::lines(support::read_file(dir.file("run.out")));
    EXPECT_TRUE(out.back().starts_with("          after outlier exclusion: ")) << out.back();
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"chart.m0.p1.max", "chart.m0.p1.out.r1.1f",
                                                       "run.err", "run.out", "run.status"}));
}

TEST(Tidewell, TheResultReplacesAnEarlierOneWithoutWritingThroughAHardLink) {
    support::TempDir dir;
    const std::string other = dir.write("other", "another file's content\n");
    ASSERT_EQ(link(other.c_str(), dir.file("chart.m0.p1.max").c_str()), 0);
    const mode_t mask = umask(022);
    umask(mask);
    const support::Outcome run = tidewell(native(), small_run, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(support::read_file(other), "another file's content\n");
    EXPECT_EQ(support::lines(support::read_file(dir.file("chart.m0.p1.max"))).front(),
              "Load sum      0.5 K");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("chart.m0.p1.max").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"chart.m0.p1.max", "other"}));
}

TEST(Tidewell, AResultThatCannotBeWrittenLeavesTheEarlierOneWhole) {
    support::TempDir dir;
    std::string why;
    if (!can_make_immutable(dir, why)) {
        GTEST_SKIP() << "cannot make a file immutable here: " << why;
    }
    dir.write("chart.m0.p1.max", "an earlier result\n");
    // The run makes the draft of its result before it measures; immutable, it takes no
    // write when the analysis comes to it.
    const support::Outcome r =
        script(dir, "\"$1\" -c 2 " + long_repetitions +
                        " > run.out 2> run.err & run=$!\n"
                        "await 'ls chart.m0.p1.max.*.new > /dev/null 2>&1' $run\n"
                        "draft=$(ls chart.m0.p1.max.*.new 2> /dev/null)\n"
                        "chattr +i \"$draft\" 2> chattr.err\n"
                        "wait $run; echo $? > run.status\n"
                        "chattr -i \"$draft\" 2> /dev/null; rm -f \"$draft\" chattr.err\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
    const std::vector<std::string> out = support::lines(support::read_file(dir.file("run.out")));
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "          Maximum results in: chart.m0.p1.max");
    EXPECT_EQ(out.back(), "Couldn't write chart.m0.p1.max");
    EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), "an earlier result\n");
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"chart.m0.p1.max", "run.err", "run.out", "run.status"}));
}

TEST(Tidewell, MoreProcessesThanProcessorsAreNamedAndTheRunGoesOn) {
    const std::vector<int> cpus = usable_processors();
    ASSERT_FALSE(cpus.empty());
    const int count = static_cast<int>(cpus.size());
    struct Case {
        std::vector<std::string> prefix;  // a command that restricts the processors
        int processes;
        int processors;  // 0: no warning
        std::string test = "0";
    };
    std::vector<Case> cases = {
        {{"taskset", "-c", std::to_string(cpus.front())}, 2, 1},
        {{"taskset", "-c", std::to_string(cpus.front())}, 1, 0},
        // A loaded latency run: its chase mostly runs while its loader waits.
        {{"taskset", "-c", std::to_string(cpus.front())}, 2, 1, "4"},
    };
    // One more process than processors, where -p allows that many.
    if (count < 16) {
        cases.push_back({{}, count + 1, count});
        cases.push_back({{}, count, 0});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.processes) + " processes, " + std::to_string(c.processors));
        support::TempDir dir;
        std::vector<std::string> argv = c.prefix;
        argv.push_back(native());
        for (const std::string &a :
             with(with(small_run, "-p", std::to_string(c.processes)), "-m", c.test)) {
            argv.push_back(a);
        }
        const support::Outcome run = support::run(argv, {.cwd = dir.path()});
        EXPECT_EQ(run.status, 0);
        const bool latency = c.test == "4";
        EXPECT_EQ(run.err, c.processors == 0 ? ""
                           : latency         ? oversubscribed_chase(c.processes, c.processors)
                                             : oversubscribed(c.processes, c.processors));
        const std::string name = "chart.m" + c.test + ".p" + std::to_string(c.processes);
        std::vector<std::string> files = {name + (latency ? ".lat" : ".max")};
        if (!latency && c.processes > 1) {
            files.push_back(name + ".sum");
        }
        EXPECT_EQ(files_in(dir), files);
    }
}

// The processes this test process has as children, alive or not yet collected.
std::vector<pid_t> own_children() {
    std::vector<pid_t> left;
    while (true) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid <= 0) {
            break;
        }
        left.push_back(pid);
    }
    const std::string self = std::to_string(getpid());
    std::istringstream alive(support::read_file("/proc/" + self + "/task/" + self + "/children"));
    for (pid_t pid; alive >> pid;) {
        left.push_back(pid);
    }
    return left;
}

using Target = Job::Ending;  // process: the driver

struct Ending {
    int signal;
    int processes;
    Target target;  // reader: the reader of standard output goes instead of a signal
    bool i386;
};

std::string describe(const Ending &e) {
    const char *targets[] = {"the driver", "the group", "a closed reader"};
    return std::string(strsignal(e.signal)) + " to " + targets[static_cast<int>(e.target)] +
           " of " + std::to_string(e.processes) + " process(es)" + (e.i386 ? ", i386" : "");
}

class EndingSignal : public ::testing::Test {
  protected:
    // Processes that the tool leaves behind come to this process (alive or as zombies),
    // wherever they stood in its tree, so that they can be seen.
    static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

TEST_F(EndingSignal, EndsTheRunAsTheSignalWouldWithNoFileOrProcessLeft) {
    std::vector<Ending> endings;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const int processes : {1, 2}) {
            for (const Target target : {Target::process, Target::group}) {
                endings.push_back({signal, processes, target, false});
            }
        }
    }
    // Every other signal that ends a program from outside, to the driver or the whole group
    // of one or two processes in turn.
    int turn = 0;
    groundwork::for_each_ending_signal([&](int signal) {
        if (signal != SIGINT && signal != SIGTERM && signal != SIGHUP) {
            endings.push_back(
                {signal, 1 + turn % 2, turn / 2 % 2 == 0 ? Target::process : Target::group, false});
            ++turn;
        }
    });
    endings.push_back({SIGPIPE, 1, Target::reader, false});
    endings.push_back({SIGPIPE, 2, Target::reader, false});
    endings.push_back({SIGINT, 2, Target::group, true});
    endings.push_back({SIGPIPE, 2, Target::reader, true});
    ASSERT_EQ(own_children(), std::vector<pid_t>{});
    for (const Ending &e : endings) {
        SCOPED_TRACE(describe(e));
        support::TempDir dir;
        const std::string p = std::to_string(e.processes);
        // Three repetitions: the signal comes while the first one's files are there, and
        // the second's header is the next output.
        std::vector<std::string> args = {
            "-p", p,    "-c", "3",  "-s",   "1",  "-n",
            "10", "-r", "10", "-t", "1000", "-i", e.i386 ? "3000" : "300000"};
        Job job(e.i386 ? support::bin_path("tidewell") : native(), args, dir);
        ASSERT_TRUE(job.await_output("Load Sum (1)"));
        ASSERT_TRUE(job.await_file(dir.file("chart.m0.p" + p + ".out.r1.1f")));
        job.end(e.target, e.signal);
        const int status = job.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal)
            << "wait status " << status << "; " << support::read_file(dir.file("job.err"));
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"job.err"});
        EXPECT_EQ(support::read_file(dir.file("job.err")), sharing_line(e.processes));
        EXPECT_EQ(own_children(), std::vector<pid_t>{});
        EXPECT_EQ(kill(-job.pid(), 0), -1) << "the job's process group still has processes";
    }
}

TEST_F(EndingSignal, ASignalTheCallerIgnoresStaysIgnored) {
    support::TempDir dir;
    const std::vector<std::string> args = {"-p", "2",  "-c", "2",  "-s",   "1",  "-n",
                                           "10", "-r", "10", "-t", "1000", "-i", "300000"};
    Job job(native(), args, dir, {SIGUSR1, SIGQUIT});
    ASSERT_TRUE(job.await_output("Load Sum (1)"));
    ASSERT_TRUE(job.await_file(dir.file("chart.m0.p2.out.r1.1f")));
    kill(-job.pid(), SIGUSR1);
    kill(-job.pid(), SIGQUIT);
    const int status = job.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << "; " << support::read_file(dir.file("job.err"));
    EXPECT_EQ(files_in(dir),
              (std::vector<std::string>{"chart.m0.p2.max", "chart.m0.p2.sum", "job.err"}));
    EXPECT_EQ(own_children(), std::vector<pid_t>{});
}

// The CPU-time limit warns with SIGXCPU at its soft value: the run ends by it, clean.
TEST_F(EndingSignal, ACpuTimeLimitEndsTheRunByItsSignalWithNoFileLeft) {
    support::TempDir dir;
    const support::Outcome r =
        script(dir,
               "(ulimit -S -t 1; exec \"$1\" -p 2 -c 7 -s 1 -n 10 -r 10 -i 3000000 -t 1000) "
               "> run.out 2> run.err\n"
               "echo $? > run.status\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The driver ends by the signal; or a process of the section reached the limit first
    // and ended by it, which fails the run with status 1.
    const std::string status = trimmed(support::read_file(dir.file("run.status")));
    EXPECT_TRUE(status == std::to_string(128 + SIGXCPU) || status == "1")
        << status << "; " << support::read_file(dir.file("run.err"));
    if (status == "1") {
        EXPECT_NE(support::read_file(dir.file("run.err"))
                      .find("was killed by signal " + std::to_string(SIGXCPU)),
                  std::string::npos);
    }
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"run.err", "run.out", "run.status"}));
    EXPECT_EQ(own_children(), std::vector<pid_t>{});
}

// With SIGCHLD ignored by its parent, the kernel collects a process of the run that dies
// without telling: the run must still learn of it, end with 1 and leave nothing behind.
TEST_F(EndingSignal, AKilledProcessEndsTheRunAlsoWithSigchldIgnored) {
    support::TempDir dir;
    const std::vector<std::string> args = {"-p", "2",  "-c", "3",  "-s",   "1",  "-n",
                                           "10", "-r", "10", "-t", "1000", "-i", "300000"};
    Job job(native(), args, dir, {SIGCHLD});
    ASSERT_TRUE(job.await_output("Load Sum (2)"));
    const std::string self = std::to_string(job.pid());
    std::string children;
    while (
        (children = support::read_file("/proc/" + self + "/task/" + self + "/children")).empty()) {
        usleep(2000);
    }
    kill(static_cast<pid_t>(std::stol(children)), SIGKILL);
    const int status = job.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << "wait status " << status << "; " << support::read_file(dir.file("job.err"));
    // The program starts with SIGCHLD at its default, so the runtime learns how the process
    // died; the runtime's own way without it is the runtime's test.
    EXPECT_EQ(support::read_file(dir.file("job.err")),
              sharing_line(2) +
                  "parallel runtime: process 1 was killed by signal 9 inside the parallel "
                  "section\n");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"job.err"});
    EXPECT_EQ(own_children(), std::vector<pid_t>{});
}

// The tool started with one of its standard descriptors closed: no file of the run may take
// the descriptor's place, so neither console text nor a warning lands in the result, and
// what replaces an earlier result is a complete table.
TEST(Tidewell, AClosedStandardDescriptorNeverBecomesAFileOfTheRun) {
    struct Closed {
        std::string redirection;
        std::string status;  // the status the run ends with
    };
    // Four processes on at most... processors give the warning on standard error where
    // this machine has fewer; one run covers both the console text and the warning.
    const Closed cases[] = {
        {">&- 2> run.err", "1"},
        {"2>&- > run.out", "0"},
        {"<&- > run.out 2> run.err", "0"},
    };
    for (const Closed &c : cases) {
        SCOPED_TRACE(c.redirection);
        support::TempDir dir;
        dir.write("chart.m0.p4.max", "an earlier result\n");
        const support::Outcome r = script(dir, "\"$1\" -m 0 -p 4 -c 1 -s 2 -n 12 -r 9 -t 1000 " +
                                                   c.redirection + "\necho $? > run.status\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> table =
            support::lines(support::read_file(dir.file("chart.m0.p4.max")));
        ASSERT_EQ(table.size(), 3u) << testing::PrintToString(table);
        EXPECT_EQ(table[0], "Load sum        4 K     8 K    16 K    32 K");
        EXPECT_TRUE(std::regex_match(table[1], std::regex(R"(       1   (\s*(\d+\.\d\d|inf)){4})")))
            << table[1];
        EXPECT_TRUE(std::regex_match(table[2], std::regex(R"(       2   (\s*(\d+\.\d\d|inf)){4})")))
            << table[2];
        const std::string status = trimmed(support::read_file(dir.file("run.status")));
        EXPECT_EQ(status, c.status);
        if (c.redirection.starts_with(">&-")) {
            // The console text had nowhere to go: said at exit, as for any lost output.
            EXPECT_NE(support::read_file(dir.file("run.err")).find("cannot write standard output"),
                      std::string::npos);
        }
        std::vector<std::string> expected = {"chart.m0.p4.max", "chart.m0.p4.sum", "run.status"};
        for (const char *file : {"run.err", "run.out"}) {
            if (c.redirection.find(file) != std::string::npos) {
                expected.push_back(file);
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_in(dir), expected);
    }
}

// Why a name cannot be used, and what to do about it, for the reasons a user meets.
TEST(Tidewell, CannotOpenSaysWhyAndWhatToDo) {
    struct Reason {
        std::string what;
        std::string setup;  // shell commands in the run's subshell, before it starts
        std::string line;   // the last line on standard error
    };
    const Reason cases[] = {
        // The loader and the clock's file need a descriptor for a moment, the draft one
        // for the run: the temporary file is the first to find none. (Descriptors that the
        // test itself was given would take the one free place.)
        {"too many open files", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4",
         "Can't open chart.m0.p1.out.r1.1f: Too many open files (raise the limit of open files, "
         "e.g. ulimit -n 1024)"},
        {"a read-only file system", "mount -o remount,ro disk && cd disk",
         "Can't open chart.m0.p1.max: Read-only file system (run in a folder of a writable file "
         "system)"},
    };
    for (const Reason &c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        const support::Outcome r =
            on_small_disk(dir, "64k",
                          "(" + c.setup +
                              " && exec \"$1\" -c 1 -s 1 -n 6 -r 6 -t 1000) "
                              "> /dev/null 2> run.err\necho $? > run.status\n");
        if (r.status == 77) {
            GTEST_SKIP() << "cannot mount a small file system here: " << r.err;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(trimmed(support::read_file(dir.file("run.status"))), "1");
        const std::vector<std::string> err =
            support::lines(support::read_file(dir.file("run.err")));
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), c.line);
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"run.err", "run.status"}));
    }
}

// Drafts left by runs killed outright: named with the command that removes them, never
// removed by the run, never in its way; a draft of a process that still lives is not named.
TEST(Tidewell, DraftsOfVanishedRunsAreNamedAndLeftAlone) {
    // A process id that no process holds any more: a child's, once it is collected.
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    support::TempDir dir;
    const std::string dead = std::to_string(gone);
    // Of a vanished run: named, in the order of their names, each as a shell word.
    const std::string vanished[] = {
        "chart.m0.p1.max." + dead + ".new", "chart.m1.p2.sum." + dead + ".new",
        "chart.m2.p;.max." + dead + ".new", "chart.m4.p2.curve." + dead + ".new",
        // A core-to-core table names up to 64 processors: 32 is 'P'.
        "chart.m7.pP.c2c." + dead + ".new"};
    // Of a live process (this one), and names that are no draft of the tool.
    const std::string others[] = {"chart.m0.p1.max." + std::to_string(getpid()) + ".new",
                                  "chart.m0.p1.max.x" + dead + ".new", "chart.m0.p1.max.new"};
    std::vector<std::string> left = {"chart.m0.p1.max"};
    for (const std::string &name : vanished) {
        left.push_back(dir.write(name, "a draft\n").substr(dir.path().size() + 1));
    }
    for (const std::string &name : others) {
        left.push_back(dir.write(name, "a draft\n").substr(dir.path().size() + 1));
    }
    const support::Outcome run = tidewell(native(), small_run, dir);
    EXPECT_EQ(run.status, 0);
    const std::string note = " is the draft of a run that was killed (its process is gone): rm ";
    EXPECT_EQ(run.err, "tidewell: " + vanished[0] + note + vanished[0] + "\ntidewell: " +
                           vanished[1] + note + vanished[1] + "\ntidewell: " + vanished[2] + note +
                           "'" + vanished[2] + "'\ntidewell: " + vanished[3] + note + vanished[3] +
                           "\ntidewell: " + vanished[4] + note + vanished[4] + "\n");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(files_in(dir), left);
}

}  // namespace
