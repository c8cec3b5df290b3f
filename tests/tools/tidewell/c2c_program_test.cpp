// tidewell's core-to-core latency test (-m 7) run as a user runs it, on pairs of the
// processors this test may use, in a scratch directory.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "program.h"
#include "tidewell_runs.h"

namespace {

using tidewell_test::native;
using tidewell_test::script;
using tidewell_test::signal_mid_run;
using tidewell_test::tidewell;
using tidewell_test::usable_processors;

// The cells of a row after its 11-character label, "%8.2f" each.
std::vector<double> cells(const std::string &row) {
    std::vector<double> values;
    for (std::size_t at = 11; at + 8 <= row.size(); at += 8) {
        values.push_back(std::strtod(row.substr(at, 8).c_str(), nullptr));
    }
    return values;
}

std::string field(int value, const char *format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Two processors: the table is the label and both as columns, a row for each starting with
// it, the diagonal 0.00 and the hand-over each way a positive time; the console has a
// heading per repetition and names the result.
TEST(CoreToCore, TwoProcessorsGiveATwoByTwoTableOfHandOvers) {
    const std::vector<int> cpus = usable_processors();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "one processor: no pair to measure";
    }
    const std::string pair = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    support::TempDir dir;
    const support::Outcome r =
        script(dir, "taskset -c " + pair + " \"$1\" -m 7 -c 2 > run.out 2> run.err; echo $? > st");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(support::read_file(dir.file("st")), "0\n") << support::read_file(dir.file("run.err"));
    EXPECT_EQ(support::read_file(dir.file("run.err")), "");
    EXPECT_EQ(support::files_in(dir.path()),
              (std::vector<std::string>{"chart.m7.p2.c2c", "run.err", "run.out", "st"}));

    const std::string out = support::read_file(dir.file("run.out"));
    for (const char *line : {"Core-to-Core Latency (1) - Processors: 2; Samples per Pair: 200\n",
                             "Core-to-Core Latency (2) - Processors: 2; Samples per Pair: 200\n",
                             "          Minimum results in: chart.m7.p2.c2c\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(out.find("Core-to-Core Latency (3)"), std::string::npos);

    std::vector<std::string> lines =
        support::lines(support::read_file(dir.file("chart.m7.p2.c2c")));
    std::size_t notes = 0;
    while (notes < lines.size() && lines[notes].rfind("# ", 0) == 0) {
        ++notes;
    }
    EXPECT_GE(notes, 1u);
    ASSERT_EQ(lines.size(), notes + 3);
    EXPECT_EQ(lines[notes], "Hand-over  " + field(cpus[0], "%8d") + field(cpus[1], "%8d"));
    for (int i = 0; i < 2; ++i) {
        const std::string &row = lines[notes + 1 + static_cast<std::size_t>(i)];
        SCOPED_TRACE(row);
        EXPECT_EQ(row.substr(0, 11), field(cpus[static_cast<std::size_t>(i)], "%8d") + "   ");
        const std::vector<double> v = cells(row);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(row.substr(11 + 8 * static_cast<std::size_t>(i), 8), "    0.00");
        EXPECT_GT(v[static_cast<std::size_t>(1 - i)], 0.0);
    }
}

// Refused before anything runs, with status 2 and the reason: -p above 1 (the pairs are the
// test's processes), and a mask of one processor, which has no pair.
TEST(CoreToCore, NoPairOrAProcessCountIsRefused) {
    const std::vector<int> cpus = usable_processors();
    ASSERT_FALSE(cpus.empty());
    support::TempDir dir;
    const support::Outcome p = tidewell(native(), {"-m", "7", "-p", "2"}, dir);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(support::lines(p.err).front(),
              "tidewell: the core-to-core latency test (-m 7) takes no -p: it runs one pair of "
              "processors at a time");
    const support::Outcome one = script(dir, "taskset -c " + std::to_string(cpus[0]) +
                                                 " \"$1\" -m 7 > run.out 2> run.err; echo $? > st");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(support::read_file(dir.file("st")), "2\n");
    EXPECT_EQ(support::lines(support::read_file(dir.file("run.err"))).front(),
              "tidewell: the core-to-core latency test (-m 7) needs at least 2 processors in the "
              "affinity mask, and it has 1");
    EXPECT_EQ(support::files_in(dir.path()),
              (std::vector<std::string>{"run.err", "run.out", "st"}));
}

// Something other than a regular file at the result's name stops the run before it
// measures, with the reason and what to do, as for every result; the thing is left alone.
TEST(CoreToCore, AResultNameTakenByAnotherKindOfFileIsRefusedWithItsReason) {
    const std::vector<int> cpus = usable_processors();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "one processor: no pair to measure";
    }
    const std::string pair = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    for (const char *make :
         {"mkdir chart.m7.p2.c2c", "ln -s elsewhere chart.m7.p2.c2c", "mkfifo chart.m7.p2.c2c"}) {
        SCOPED_TRACE(make);
        support::TempDir dir;
        const support::Outcome r =
            script(dir, std::string(make) + " && taskset -c " + pair +
                            " \"$1\" -m 7 -c 1 > run.out 2> run.err; echo $? > st");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(support::read_file(dir.file("st")), "1\n");
        EXPECT_EQ(support::read_file(dir.file("run.err")),
                  "Can't open chart.m7.p2.c2c: not a regular file (move it away, or run in "
                  "another folder)\n");
        EXPECT_EQ(support::read_file(dir.file("run.out")).find("Core-to-Core Latency (1)"),
                  std::string::npos);
        EXPECT_EQ(support::files_in(dir.path()),
                  (std::vector<std::string>{"chart.m7.p2.c2c", "run.err", "run.out", "st"}));
    }
}

// A signal while the pairs are measured ends the run as the signal would: the draft goes,
// and the two processes of the pair die with the driver. (A clock rate far above the
// machine's (-t) makes every sample long, so that the run is still measuring then.)
TEST(CoreToCore, ASignalDuringTheRunLeavesNoFileAndNoProcess) {
    if (usable_processors().size() < 2) {
        GTEST_SKIP() << "one processor: no pair to measure";
    }
    signal_mid_run(
        "\"$1\" -m 7 -c 7 -t 1000000 > run.out 2> run.err & run=$!\n"
        "await \"grep -q 'Core-to-Core Latency (1)' run.out\" $run\n"
        "await '[ $(wc -w < /proc/$run/task/$run/children) -ge 2 ]' $run\n"
        "ls > during\n",
        [](const support::TempDir &dir) {
            // The draft was there while the run measured.
            EXPECT_NE(support::read_file(dir.file("during")).find(".c2c."), std::string::npos);
            EXPECT_EQ(
                support::files_in(dir.path()),
                (std::vector<std::string>{"during", "left", "run.err", "run.out", "run.status"}));
        });
}

// The i386 deliverable measures the same table (through qemu-i386 where the kernel refuses
// 32-bit code: the figures then mean nothing, the shape does).
TEST(CoreToCore, TheI386BuildWritesTheSameShape) {
    const std::vector<int> cpus = usable_processors();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "one processor: no pair to measure";
    }
    support::TempDir dir;
    const support::Outcome r = tidewell(support::bin_path("tidewell"), {"-m", "7", "-c", "1"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string name = std::string("chart.m7.p") +
                             static_cast<char>('0' + std::min<std::size_t>(cpus.size(), 64)) +
                             ".c2c";
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{name});
    const std::vector<std::string> lines = support::lines(support::read_file(dir.file(name)));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(11 + 8 * (std::min<std::size_t>(cpus.size(), 64) - 1), 8),
              "    0.00");
}

}  // namespace
