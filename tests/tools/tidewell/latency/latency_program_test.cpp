// tidewell's latency tests run as a user runs them, in a scratch directory: the native build,
// and the i386 deliverable (through qemu-i386 where the kernel refuses 32-bit code).
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "run.h"
#include "program.h"
#include "tidewell_runs.h"

namespace {

using tidewell_test::native;
using tidewell_test::signal_mid_loaded_run;
using tidewell_test::tidewell;

std::vector<std::string> lines_of(const support::TempDir &dir, const std::string &name) {
    return support::lines(support::read_file(dir.file(name)));
}

bool matches(const std::string &text, const std::string &pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// The cells of a table row after its 11-character stride label, "%8.2f" each.
std::vector<double> cells(const std::string &row) {
    std::vector<double> values;
    for (std::size_t at = 11; at + 8 <= row.size(); at += 8) {
        values.push_back(std::strtod(row.substr(at, 8).c_str(), nullptr));
    }
    return values;
}

using tidewell_test::sharing_line;

// Working sets of 32 bytes (less than a line) to 4 KiB, two repetitions, quick cells.
const std::vector<std::string> small = {"-c", "2", "-s", "3", "-n", "9",
                                        "-r", "2", "-i", "1", "-t", "1000"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class LatencyRun : public ::testing::TestWithParam<std::string> {};

// Each test's table: the notes, the label and sizes, one row per stride (the line for 4 and
// 5, the first -s strides for 6) of nanoseconds, 0.00 where the set holds no slot. The line
// is the one the tool believes this machine has.
TEST_P(LatencyRun, EachTestWritesItsTableOfNanosecondsPerLoad) {
    const int line = tidewell::believed_line_bytes();
    const std::string line_row = std::to_string(line / 8);
    struct Case {
        std::string mode, label, header;
        std::vector<std::string> strides;  // in elements of 8 bytes
    };
    const Case cases[] = {
        {"4",
         "Random lat ",
         "Random Latency (%d) - Working Set: 4 KByte; Line: " + std::to_string(line) + " Bytes",
         {line_row}},
        {"5",
         "Paged lat  ",
         "Paged Latency (%d)  - Working Set: 4 KByte; Line: " + std::to_string(line) + " Bytes",
         {line_row}},
        {"6",
         "Stride lat ",
         "Stride Latency (%d) - Working Set: 4 KByte; Strides: 3",
         {"1", "2", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("-m " + c.mode);
        support::TempDir dir;
        const support::Outcome run = tidewell(GetParam(), with({"-m", c.mode}, small), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string result = "chart.m" + c.mode + ".p1.lat";
        EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{result});

        const std::vector<std::string> out = support::lines(run.out);
        const std::vector<std::string> tail(out.end() - 4, out.end());
        EXPECT_EQ(tail[0], "          Minimum results in: " + result);
        EXPECT_TRUE(matches(tail[1],
                            "          \\d+ outliers \\(values higher than 1\\.33\\*min\\), "
                            "out of " +
                                std::to_string(2 * 8 * c.strides.size()) + " values"))
            << tail[1];
        for (const std::string repetition : {"1", "2"}) {
            std::string header = c.header;
            header.replace(header.find("%d"), 2, repetition);
            EXPECT_NE(std::find(out.begin(), out.end(), header), out.end()) << header;
        }

        const std::vector<std::string> table = lines_of(dir, result);
        ASSERT_EQ(table.size(), 6 + c.strides.size()) << support::read_file(dir.file(result));
        EXPECT_EQ(table[0],
                  "# tidewell latency: nanoseconds per load, the smallest of 2 values "
                  "per cell");
        EXPECT_TRUE(matches(table[1], "# seed \\d+")) << table[1];
        EXPECT_EQ(table[2], "# pages 4K");
        EXPECT_EQ(table[3], "# pinned no");
        EXPECT_EQ(table[4], "# line " + std::to_string(line) + " bytes");
        EXPECT_EQ(table[5], c.label +
                                "   0.0 K   0.1 K   0.1 K   0.2 K   0.5 K     1 K     2 K"
                                "     4 K");
        for (std::size_t s = 0; s < c.strides.size(); ++s) {
            const std::string &row = table[6 + s];
            EXPECT_EQ(row.substr(0, 11),
                      std::string(8 - c.strides[s].size(), ' ') + c.strides[s] + "   ");
            const std::vector<double> ns = cells(row);
            ASSERT_EQ(ns.size(), 8u) << row;
            for (std::size_t k = 0; k < ns.size(); ++k) {
                // Sets of 32 bytes to 4 KiB: a set smaller than one slot has nothing to chase.
                if ((std::size_t{32} << k) < std::stoul(c.strides[s]) * 8) {
                    EXPECT_EQ(row.substr(11 + 8 * k, 8), "    0.00") << row;
                } else {
                    EXPECT_GT(ns[k], 0) << row;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, LatencyRun,
                         ::testing::Values(native(), support::bin_path("tidewell")),
                         [](const auto &info) { return info.index == 0 ? "native" : "i386"; });

// 8 runs every test, 9 the four bandwidth tests as ever; a bandwidth table without -H and -B
// has no note lines.
TEST(LatencySelectors, EightRunsEveryTestAndNineTheBandwidthTests) {
    const std::vector<std::string> quick = {"-c", "1", "-s", "1", "-n", "8",
                                            "-r", "6", "-i", "1", "-t", "1000"};
    support::TempDir every;
    const support::Outcome all = tidewell(native(), with({"-m", "8"}, quick), every);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(support::files_in(every.path()),
              (std::vector<std::string>{"chart.m0.p1.max", "chart.m1.p1.max", "chart.m2.p1.max",
                                        "chart.m3.p1.max", "chart.m4.p1.lat", "chart.m5.p1.lat",
                                        "chart.m6.p1.lat"}));
    EXPECT_EQ(lines_of(every, "chart.m0.p1.max").front(), "Load sum      0.5 K     1 K     2 K");

    support::TempDir bandwidth;
    const support::Outcome nine = tidewell(native(), with({"-m", "9"}, quick), bandwidth);
    ASSERT_EQ(nine.status, 0) << nine.err;
    EXPECT_EQ(support::files_in(bandwidth.path()),
              (std::vector<std::string>{"chart.m0.p1.max", "chart.m1.p1.max", "chart.m2.p1.max",
                                        "chart.m3.p1.max"}));

    support::TempDir refused;
    const support::Outcome seven = tidewell(native(), with({"-m", "11"}, quick), refused);
    EXPECT_EQ(seven.status, 2);
    EXPECT_EQ(
        support::lines(seven.err).front(),
        "tidewell: the test (-m) must be 0 to 7, 8 for the sweeps 0 to 6, or 9 for the bandwidth "
        "tests");
    EXPECT_EQ(support::files_in(refused.path()), std::vector<std::string>{});
}

// -H and -B head every result with what the kernel gave and where the processes ran; a
// kernel that gave no huge page is named on standard error and the run goes on.
TEST(LatencyOptions, HugePagesAndPinningAreNotedInBandwidthAndLatencyResults) {
    support::TempDir dir;
    const support::Outcome run =
        tidewell(native(), with({"-m", "8", "-H", "-B", "-p", "2"}, small), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const bool refused =
        run.err.find("tidewell: the kernel gave no huge pages") != std::string::npos;
    const std::vector<int> cpus = tidewell_test::usable_processors();
    ASSERT_FALSE(cpus.empty());
    const std::string pinned =
        "# pinned " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1 % cpus.size()]);
    for (const std::string name :
         {"chart.m0.p2.max", "chart.m3.p2.max", "chart.m4.p2.lat", "chart.m6.p2.lat"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> table = lines_of(dir, name);
        if (name.ends_with(".lat")) {
            ASSERT_GE(table.size(), 2u);
            table.erase(table.begin(), table.begin() + 2);  // the heading and the seed
        }
        ASSERT_GE(table.size(), 3u);
        if (refused) {
            EXPECT_EQ(table[0], "# pages 4K");
        } else {
            EXPECT_TRUE(matches(table[0], "# pages 2M( and 4K \\(2M for \\d+ %\\))?")) << table[0];
        }
        EXPECT_EQ(table[1], pinned);
    }
    EXPECT_TRUE(run.err == sharing_line(2, true, true) ||
                run.err == sharing_line(2, true, true) +
                               "tidewell: the kernel gave no huge pages (transparent huge pages: " +
                               "never); the run goes on with 4 KiB pages\n" ||
                refused)
        << run.err;
}

// With -p 2 one process chases while the other loads memory: the console gives the
// loaders' bandwidth after each repetition, the file its mean and that the table is the
// chase's, and only the chase's figures make the table.
TEST(LatencyOptions, LoadedLatencyGivesTheLoadersBandwidthBesideIt) {
    struct Case {
        std::string repetitions;
        std::string heading;  // what the cells are
        std::string over;     // what the loaders' figure is
    };
    const Case cases[] = {
        {"2", "the smallest of 2 values per cell", "mean of 2 repetitions"},
        {"1", "one value per cell", "one repetition"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("-c " + c.repetitions);
        support::TempDir dir;
        const support::Outcome run = tidewell(
            native(), with(with({"-m", "4", "-p", "2"}, small), {"-c", c.repetitions}), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, sharing_line(2, false, true));
        int loaded = 0;
        for (const std::string &line : support::lines(run.out)) {
            std::smatch m;
            if (std::regex_match(line, m,
                                 std::regex("                  Loaded by 1 process\\(es\\): "
                                            "(\\d+\\.\\d\\d) MB/s of load sum in total"))) {
                ++loaded;
                EXPECT_GT(std::stod(m[1]), 0) << line;
            }
        }
        EXPECT_EQ(std::to_string(loaded), c.repetitions) << run.out;
        const std::vector<std::string> table = lines_of(dir, "chart.m4.p2.lat");
        ASSERT_EQ(table.size(), 8u);
        EXPECT_EQ(table[0], "# tidewell latency: nanoseconds per load, " + c.heading);
        EXPECT_TRUE(matches(table[4],
                            "# loaders 1, load sum over \\d+ MiB each, \\d+\\.\\d\\d "
                            "MB/s in total \\(" +
                                c.over + "\\), beside the one chase of the table"))
            << table[4];
        EXPECT_TRUE(matches(table[5], "# line \\d+ bytes")) << table[5];
        EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m4.p2.lat"});
    }
}

// -S names the seed that every chain of the run follows from: two runs with one seed write
// it in their notes, and a run without it draws a seed of its own.
TEST(LatencyOptions, AGivenSeedIsTheRunsSeed) {
    for (const std::string &binary : {native(), support::bin_path("tidewell")}) {
        SCOPED_TRACE(binary);
        for (const std::string seed : {"0", "42", "9007199254740991", "42"}) {
            support::TempDir dir;
            const support::Outcome run =
                tidewell(binary, with({"-m", "5", "-S", seed, "-c", "1"}, small), dir);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<std::string> table = lines_of(dir, "chart.m5.p1.lat");
            ASSERT_GE(table.size(), 2u);
            EXPECT_EQ(table[1], "# seed " + seed);
        }
    }
    support::TempDir dir;
    const support::Outcome run = tidewell(native(), with({"-m", "4", "-c", "1"}, small), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(matches(lines_of(dir, "chart.m4.p1.lat")[1], "# seed \\d+"));
}

// A signal in the middle of a loaded latency run ends it as the signal would, with no file
// and no process left: the chase's temporary file, the draft, and the loader.
TEST(LatencyOptions, ASignalEndsALoadedRunWithNothingLeft) {
    // The signal comes once the chase has a temporary file and its loader is started.
    signal_mid_loaded_run("-m 4 -p 2 -c 3 -n 8 -r 6 -i 1024 -t 1000", "");
}

}  // namespace
