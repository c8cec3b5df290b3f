// tidewell's loaded-latency curve (-L) run as a user runs it, in a scratch directory: the
// native build, and the i386 deliverable (through qemu-i386 where the kernel refuses 32-bit
// code).
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "program.h"
#include "run.h"
#include "tidewell_runs.h"

namespace {

using tidewell_test::native;
using tidewell_test::sharing_line;
using tidewell_test::signal_mid_loaded_run;
using tidewell_test::tidewell;

std::vector<std::string> lines_of(const support::TempDir &dir, const std::string &name) {
    return support::lines(support::read_file(dir.file(name)));
}

bool matches(const std::string &text, const std::string &pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A chase over 128 KiB, quick samples, one loader.
const std::vector<std::string> quick = {"-p", "2", "-n", "14", "-i", "1", "-t", "1000"};

struct Level {
    double mbps;
    double ns;
};

// A level's line: the loaders' MB/s in 23 columns, a space, the nanoseconds in 10.
Level level_of(const std::string &line) {
    EXPECT_TRUE(matches(line, R"( *\d+\.\d\d +\d+\.\d\d)") && line.size() == 34) << line;
    return {std::strtod(line.substr(0, 23).c_str(), nullptr),
            std::strtod(line.substr(23).c_str(), nullptr)};
}

class CurveRun : public ::testing::TestWithParam<std::string> {};

// Each latency test's curve: the notes (what the lines hold, the seed, the placement, the
// loaders, the line, the stride for -m 6, the working set), the heading, then one line per
// level in increasing order of MB/s, from an idle level of no load at all to the loaders'
// full rate; no .lat and no temporary file beside it.
TEST_P(CurveRun, EachLatencyTestWritesItsCurve) {
    const std::string line = std::to_string(tidewell::believed_line_bytes());
    struct Case {
        std::string mode, levels, repetitions;
        std::vector<std::string> more;
        std::string header, what, label;
        std::vector<std::string> row_notes;  // after the loaders' note
    };
    const Case cases[] = {
        {"4",
         "4",
         "2",
         {},
         "Random Latency (%d) - Working Set: 128 KByte; Line: " + line + " Bytes",
         "the loaders' MB/s in total, the mean of 2 repetitions, and the chase's nanoseconds per "
         "load, the smallest of 2 values",
         "Random lat         MB/s         ns",
         {"# line " + line + " bytes"}},
        {"5",
         "2",
         "1",
         {},
         "Paged Latency (%d)  - Working Set: 128 KByte; Line: " + line + " Bytes",
         "the loaders' MB/s in total and the chase's nanoseconds per load, one value each",
         "Paged lat          MB/s         ns",
         {"# line " + line + " bytes"}},
        // The stride chain walks the largest stride that -s selects: the third, 3 elements.
        {"6",
         "3",
         "1",
         {"-s", "3"},
         "Stride Latency (%d) - Working Set: 128 KByte; Strides: 3",
         "the loaders' MB/s in total and the chase's nanoseconds per load, one value each",
         "Stride lat         MB/s         ns",
         {"# line " + line + " bytes", "# stride 24 bytes, the largest that -s selects"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("-m " + c.mode + " -L " + c.levels + " -c " + c.repetitions);
        support::TempDir dir;
        const support::Outcome run = tidewell(
            GetParam(),
            with(with({"-m", c.mode, "-L", c.levels, "-c", c.repetitions}, quick), c.more), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, sharing_line(2, false, true));
        const std::string result = "chart.m" + c.mode + ".p2.curve";
        EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{result});

        // Per repetition its heading and a line per level; at the end the file's name.
        const std::vector<std::string> out = support::lines(run.out);
        const int levels = std::stoi(c.levels);
        for (int r = 1; r <= std::stoi(c.repetitions); ++r) {
            std::string header = c.header;
            header.replace(header.find("%d"), 2, std::to_string(r));
            const auto at = std::find(out.begin(), out.end(), header);
            ASSERT_NE(at, out.end()) << header << "\n" << run.out;
            ASSERT_GE(out.end() - at, 3 + levels);
            for (int k = 0; k < levels; ++k) {
                EXPECT_TRUE(matches(at[3 + k], "                  Level " + std::to_string(k) +
                                                   ": \\d+\\.\\d\\d MB/s of load sum in total, "
                                                   "\\d+\\.\\d\\d ns per load"))
                    << at[3 + k];
            }
        }
        EXPECT_NE(std::find(out.begin(), out.end(), "          Curve results in: " + result),
                  out.end())
            << run.out;
        EXPECT_EQ(std::count_if(out.begin(), out.end(),
                                [](const std::string &l) { return l.find("Loaded by") != l.npos; }),
                  0);

        const std::vector<std::string> file = lines_of(dir, result);
        const std::size_t notes = 5 + c.row_notes.size() + 1;
        ASSERT_EQ(file.size(), notes + 1 + levels) << support::read_file(dir.file(result));
        EXPECT_EQ(file[0], "# tidewell loaded latency: per level, " + c.what);
        EXPECT_TRUE(matches(file[1], "# seed \\d+")) << file[1];
        EXPECT_EQ(file[2], "# pages 4K");
        EXPECT_EQ(file[3], "# pinned no");
        EXPECT_TRUE(matches(file[4],
                            "# loaders 1, load sum over \\d+ MiB each in chunks of 64 "
                            "KiB, at " +
                                c.levels +
                                " levels from none to flat out, beside the "
                                "one chase"))
            << file[4];
        for (std::size_t k = 0; k < c.row_notes.size(); ++k) {
            EXPECT_EQ(file[5 + k], c.row_notes[k]);
        }
        EXPECT_EQ(file[notes - 1], "# working set 128 K");
        EXPECT_EQ(file[notes], c.label);
        std::vector<Level> curve;
        for (std::size_t k = notes + 1; k < file.size(); ++k) {
            curve.push_back(level_of(file[k]));
        }
        // The idle level moves nothing. (What the loaders move at the other levels is what
        // they did while the chase was timed: on a machine busy with other work a loader may
        // not get a processor then, so the figure is not checked here; chunk_period's test
        // covers the pace they are given.)
        EXPECT_EQ(curve.front().mbps, 0);
        for (std::size_t k = 0; k < curve.size(); ++k) {
            EXPECT_GT(curve[k].ns, 0);
            if (k > 0) {
                EXPECT_LE(curve[k - 1].mbps, curve[k].mbps);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, CurveRun,
                         ::testing::Values(native(), support::bin_path("tidewell")),
                         [](const auto &info) { return info.index == 0 ? "native" : "i386"; });

// What a curve cannot be is refused before anything is measured: the usage follows, status
// 2, and an earlier curve stays as it was.
TEST(CurveOptions, WhatACurveCannotBeIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::string test = "the loaded-latency curve (-L) is a latency test's: -m 4, 5 or 6";
    const std::string loaders =
        "the loaded-latency curve (-L) needs loaders beside the chase: -p 2 or more";
    const std::string levels = "the levels of load (-L) must be a whole number from 2 to 20";
    const Case cases[] = {
        {{"-m", "0", "-p", "2", "-L", "5"}, test},
        {{"-m", "7", "-L", "5"}, test},
        {{"-m", "8", "-p", "2", "-L", "5"}, test},
        {{"-m", "9", "-p", "2", "-L", "5"}, test},
        {{"-m", "4", "-L", "5"}, loaders},
        {{"-m", "5", "-p", "1", "-L", "5"}, loaders},
        {{"-m", "4", "-p", "2", "-L", "1"}, levels},
        {{"-m", "4", "-p", "2", "-L", "21"}, levels},
        {{"-m", "6", "-p", "2", "-L", "five"}, levels},
        {{"-m", "4", "-p", "2", "-L"}, "option -L needs a value"},
    };
    for (const std::string &binary : {native(), support::bin_path("tidewell")}) {
        for (const Case &c : cases) {
            std::string shown = binary;
            for (const std::string &a : c.args) {
                shown += " " + a;
            }
            SCOPED_TRACE(shown);
            support::TempDir dir;
            dir.write("chart.m4.p2.curve", "an earlier curve\n");
            const support::Outcome run = tidewell(binary, c.args, dir);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "tidewell: " + c.reason + "\n");
            EXPECT_NE(run.out.find("Usage: " + binary + " -m <mode>"), std::string::npos);
            EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m4.p2.curve"});
            EXPECT_EQ(support::read_file(dir.file("chart.m4.p2.curve")), "an earlier curve\n");
        }
    }
}

// -H and -B head the curve with the pages the kernel gave and where the chase and the loader
// ran, as every latency result.
TEST(CurveOptions, HugePagesAndPinningAreNoted) {
    support::TempDir dir;
    const support::Outcome run =
        tidewell(native(), with({"-m", "4", "-L", "3", "-c", "1", "-H", "-B"}, quick), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> file = lines_of(dir, "chart.m4.p2.curve");
    ASSERT_GE(file.size(), 4u);
    if (run.err.find("tidewell: the kernel gave no huge pages") != std::string::npos) {
        EXPECT_EQ(file[2], "# pages 4K");
    } else {
        EXPECT_TRUE(matches(file[2], "# pages 2M( and 4K \\(2M for \\d+ %\\))?")) << file[2];
    }
    const std::vector<int> cpus = tidewell_test::usable_processors();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(file[3],
              "# pinned " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1 % cpus.size()]));
}

// A signal in the middle of a curve ends it as the signal would, with no file and no process
// left: the draft of the curve, the chase's temporary file of the first repetition and the
// loader of the second.
TEST(CurveOptions, ASignalEndsACurveWithNothingLeft) {
    signal_mid_loaded_run("-m 4 -p 2 -L 20 -c 3 -n 16 -i 64 -t 1000",
                          "await 'ls chart.m4.p2.curve.*.new > /dev/null 2>&1' $run\n");
}

}  // namespace
