// The analysis in-process, on matrices written by hand into a scratch directory.
#include "analysis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "files.h"
#include "program.h"
#include "tempfiles.h"
#include "tidewell_testdir.h"
#include "totals.h"

namespace {

using support::exists;

struct Analysis {
    int status;
    std::vector<std::string> out;
};

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        nrofrep = 1;
        chartrev = 0;
        // One stride, one size of 64 elements, test 0, one process.
        p = memparm{.mxstrds = 1, .mxsize = 64, .minsize = 64, .mxiters = 1, .nProc = 1};
    }
    void TearDown() override {
        nrofrep = 3;
        chartrev = 0;
    }

    // Name of the temporary data file of repetition rep (from 1) of process cid.
    std::string temp_name(int rep, int cid) const {
        return "chart.m" + std::to_string(p.mode) + ".p" + std::to_string(p.nProc) + ".out.r" +
               std::to_string(rep) + "." + std::to_string(cid + 1) + "f";
    }

    static constexpr int stride_table[18] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                             10, 11, 12, 13, 14, 15, 16, 32, 64};

    // Writes the file of (rep, cid): labels for the first `strides` strides and sizes from
    // p.minsize doubling, and cell (row, col) = value(row, col).
    void write(int rep, int cid, int strides, int sizes,
               const std::function<double(int, int)> &value) const {
        results_matrix m = {};
        for (int j = 1; j <= strides; ++j) {
            m[0][j] = stride_table[j - 1];
        }
        for (int i = 1; i <= sizes; ++i) {
            m[i][0] = 8.0 * p.minsize * (1 << (i - 1));
            for (int j = 1; j <= strides; ++j) {
                m[i][j] = value(i, j);
            }
        }
        tidewell_test::write_matrix(temp_name(rep, cid), m);
    }

    Analysis analyze() {
        support::Capture out(STDOUT_FILENO);
        const int status = analyze_rep(&p);
        return {status, support::lines(out.text())};
    }

    std::vector<std::string> result_lines(const std::string &name) const {
        return support::lines(support::read_file(dir.file(name)));
    }

    support::TempDir dir;
    tidewell_test::InDirectory in_dir{dir.path()};
    memparm p{};
};

struct SpreadCase {
    std::vector<double> values;  // one per process
    std::string cell;
    int outliers;
    std::string deviation;
    std::string kept_deviation;
};

TEST_F(AnalysisTest, CellMaximumOutliersAndDeviations) {
    const SpreadCase cases[] = {
        // 75 is the threshold: 70 is the one outlier, the two kept values agree.
        {{100, 100, 70}, "  100.00", 1, "15.71", "0.00"},
        {{0, 0}, "    0.00", 0, "0.00", "0.00"},
        // A value exactly at the threshold is kept.
        {{100, 75}, "  100.00", 0, "14.29", "14.29"},
        {{80, 100}, "  100.00", 0, "11.11", "11.11"},
        // Rates below the kernels' overhead are negative: all outliers of a maximum of 0,
        // and nothing is left to spread after their exclusion.
        {{-5, -10}, "    0.00", 2, "-33.33", "0.00"},
    };
    for (const SpreadCase &c : cases) {
        SCOPED_TRACE(c.cell + " from " + std::to_string(c.values.size()) + " values");
        p.nProc = static_cast<int>(c.values.size());
        for (int q = 0; q < p.nProc; ++q) {
            write(1, q, 1, 1, [&](int, int) { return c.values[q]; });
        }
        const Analysis a = analyze();
        const std::string name = "chart.m0.p" + std::to_string(p.nProc) + ".max";
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.out, (std::vector<std::string>{
                             "          Maximum results in: " + name,
                             "          " + std::to_string(c.outliers) +
                                 " outliers (values lower than 0.75*max), out of " +
                                 std::to_string(c.values.size()) + " values",
                             "          arithmetic mean of all (percentage) standard "
                             "deviations: " +
                                 c.deviation + " %",
                             "          after outlier exclusion: " + c.kept_deviation + " %"}));
        EXPECT_EQ(result_lines(name),
                  (std::vector<std::string>{"Load sum      0.5 K", "       1   " + c.cell}));
        for (int q = 0; q < p.nProc; ++q) {
            EXPECT_FALSE(exists(temp_name(1, q))) << "left behind: " << temp_name(1, q);
        }
    }
}

TEST_F(AnalysisTest, MeansRunOverEveryCellOfEveryRepetition) {
    // Two repetitions of two processes over 2 strides x 2 sizes: cell (1, 1) spreads as
    // 100, 100, 100, 70 and every other cell is steady at 50.
    p = {.mxstrds = 2, .mxsize = 128, .minsize = 64, .mxiters = 1, .nProc = 2};
    nrofrep = 2;
    for (int rep = 1; rep <= 2; ++rep) {
        for (int q = 0; q < 2; ++q) {
            write(rep, q, 2, 2, [&](int row, int col) {
                if (row == 1 && col == 1) {
                    return rep == 2 && q == 1 ? 70.0 : 100.0;
                }
                return 50.0;
            });
        }
    }
    const Analysis a = analyze();
    EXPECT_EQ(a.status, 0);
    // One cell of four: sqrt((3 * 7.5^2 + 22.5^2) / 4) / 92.5 = 14.04 %, a quarter of it.
    EXPECT_EQ(a.out, (std::vector<std::string>{
                         "          Maximum results in: chart.m0.p2.max",
                         "          1 outliers (values lower than 0.75*max), out of 16 values",
                         "          arithmetic mean of all (percentage) standard deviations: "
                         "3.51 %",
                         "          after outlier exclusion: 0.00 %"}));
    EXPECT_EQ(
        result_lines("chart.m0.p2.max"),
        (std::vector<std::string>{"Load sum      0.5 K     1 K", "       1     100.00   50.00",
                                  "       2      50.00   50.00"}));
}

// The total of a cell: every process's bytes over the interval from the earliest start to the
// latest end, at the clock's ticks per microsecond; nothing where a process timed nothing.
TEST(CellTotal, BytesOfAllProcessesOverTheCommonInterval) {
    struct Case {
        const char *what;
        std::vector<std::uint64_t> starts, ends;
        std::vector<std::int64_t> bytes;
        double total;
    };
    const Case cases[] = {
        {"together", {1000, 1000}, {2000, 2000}, {1000000, 1000000}, 200000},
        // Staggered: 20 us from the first start to the last end, not the 10 us each ran.
        {"staggered", {1000, 2000}, {2000, 3000}, {1000000, 1000000}, 100000},
        {"one inside the other", {1000, 1200}, {3000, 1800}, {1000000, 3000000}, 200000},
        {"one process", {500}, {1500}, {250000}, 25000},
        {"a process timed nothing", {1000, 0}, {2000, 0}, {1000000, 0}, 0},
        {"an empty interval", {1000, 1000}, {1000, 1000}, {1000000, 1000000}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(
            tidewell::totals::cell_total(c.starts.data(), c.ends.data(), c.bytes.data(),
                                         static_cast<int>(c.bytes.size()), 100),
            c.total);
    }
}

// The calls of a window: the cell's own when it is short, fewer passes when one call is long,
// a part of the set of whole strides when one pass is; the cell's own where nothing is known.
TEST(WindowCall, KeepsCallsShortAgainstTheWindow) {
    struct Case {
        const char *what;
        int size, stride, iters;
        std::int64_t ticks;
        double ticks_per_us;
        int elements, call_iters;
    };
    // At 100 ticks per microsecond a call may last 2000 ticks.
    const Case cases[] = {
        {"short call kept", 1024, 1, 16, 1000, 100, 1024, 16},
        {"exactly the longest kept", 1024, 1, 16, 2000, 100, 1024, 16},
        {"fewer passes", 1024, 1, 16, 16000, 100, 1024, 2},
        {"one pass just fits", 1024, 1, 16, 32000, 100, 1024, 1},
        {"a part of the set", 1 << 20, 1, 1, 1000000, 100, 2097, 1},
        {"a part of whole strides", 1 << 20, 8, 1, 1000000, 100, 2096, 1},
        {"at least one stride", 64, 8, 1, 1000000000, 100, 8, 1},
        {"of several passes, a part of one", 1 << 20, 1, 4, 4000000, 100, 2097, 1},
        {"no clock rate", 1 << 20, 1, 1, 1000000, 0, 1 << 20, 1},
        {"no ticks", 1024, 1, 16, 0, 100, 1024, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tidewell::totals::WindowCall call =
            tidewell::totals::window_call(c.size, c.stride, c.iters, c.ticks, c.ticks_per_us);
        EXPECT_EQ(call.elements, c.elements);
        EXPECT_EQ(call.iters, c.call_iters);
        EXPECT_EQ(call.elements % c.stride, 0);
        EXPECT_LE(call.elements, c.size);
    }
}

// A run of two processes: the totals table has the shape of the maxima's and holds each cell's
// best repetition; its line follows the spread of the maxima.
TEST_F(AnalysisTest, TotalsHoldTheBestRepetitionOfEachCell) {
    p = {.mxstrds = 2, .mxsize = 128, .minsize = 64, .mxiters = 1, .nProc = 2};
    nrofrep = 2;
    const double saved_tic = tic;
    tic = 100;
    tidewell::totals::begin_test();
    for (int rep = 1; rep <= 2; ++rep) {
        for (int q = 0; q < 2; ++q) {
            write(rep, q, 2, 2, [](int, int) { return 50.0; });
            // Cell (1, 1): 100000 MB/s in the first repetition, 50000 in the second; cell
            // (2, 2) the other way round; the rest 25000 in both.
            for (int row = 1; row <= 2; ++row) {
                for (int col = 1; col <= 2; ++col) {
                    std::uint64_t end = 8000;
                    if (row == col) {
                        end = (row == 1) == (rep == 1) ? 2000 : 4000;
                    }
                    // The cell's best window counts: a slower one before it changes nothing.
                    const tidewell::totals::Window windows[] = {{0, 2 * end, 1000000},
                                                                {0, end, 1000000}};
                    tidewell::totals::note_cell(q, row, col, windows, 2);
                }
            }
        }
        tidewell::totals::end_repetition(2);
    }
    support::Capture out(STDOUT_FILENO);
    tidewell::TestFacts facts;
    facts.totals = true;
    const int status = tidewell::report(tidewell::analyze(p, tidewell::plain_run(), facts));
    const std::vector<std::string> lines = support::lines(out.text());
    tic = saved_tic;
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "          Maximum results in: chart.m0.p2.max");
    EXPECT_EQ(lines[4], "          Totals of 2 processes in: chart.m0.p2.sum");
    EXPECT_EQ(
        result_lines("chart.m0.p2.sum"),
        (std::vector<std::string>{"Load sum      0.5 K     1 K", "       1   100000.0025000.00",
                                  "       2   25000.00100000.00"}));
    EXPECT_EQ(
        result_lines("chart.m0.p2.max"),
        (std::vector<std::string>{"Load sum      0.5 K     1 K", "       1      50.00   50.00",
                                  "       2      50.00   50.00"}));
    EXPECT_EQ(support::files_in(dir.path()),
              (std::vector<std::string>{"chart.m0.p2.max", "chart.m0.p2.sum"}));
}

// Without the totals of a run (the C entry point, one process) no totals table is written.
TEST_F(AnalysisTest, NoTotalsWithoutTheRunsNotes) {
    p.nProc = 2;
    write(1, 0, 1, 1, [](int, int) { return 1.0; });
    write(1, 1, 1, 1, [](int, int) { return 1.0; });
    EXPECT_EQ(analyze().status, 0);
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m0.p2.max"});
}

TEST_F(AnalysisTest, ReversedOrderListsTheLargestSizeFirstUnderTheSameName) {
    p.mxsize = 256;
    p.mxstrds = 2;
    nrofrep = 2;
    for (int rep = 1; rep <= 2; ++rep) {
        write(rep, 0, 2, 3, [](int row, int col) { return 10.0 * row + col; });
    }
    const std::vector<std::string> forward = {"Load sum      0.5 K     1 K     2 K",
                                              "       1      11.00   21.00   31.00",
                                              "       2      12.00   22.00   32.00"};
    const std::vector<std::string> reversed = {"Load sum        2 K     1 K   0.5 K",
                                               "       1      31.00   21.00   11.00",
                                               "       2      32.00   22.00   12.00"};
    EXPECT_EQ(analyze().out.front(), "          Maximum results in: chart.m0.p1.max");
    EXPECT_EQ(result_lines("chart.m0.p1.max"), forward);

    for (int rep = 1; rep <= 2; ++rep) {
        write(rep, 0, 2, 3, [](int row, int col) { return 10.0 * row + col; });
    }
    chartrev = 1;
    EXPECT_EQ(analyze().out.front(), "          Maximum reversed results in: chart.m0.p1.max");
    EXPECT_EQ(result_lines("chart.m0.p1.max"), reversed);
}

TEST_F(AnalysisTest, LabelsOfEveryTestSizeUnitAndStride) {
    // 512 bytes to 1 MiB, and the whole stride table.
    p.mxsize = 1 << 17;
    p.mxstrds = 20;
    const char *labels[] = {"Load sum   ", "Const store", "Load copy  ", "Copy store "};
    for (int mode = 0; mode < 4; ++mode) {
        p.mode = mode;
        write(1, 0, 18, 12, [](int, int) { return 1.0; });
        const Analysis a = analyze();
        const std::string name = "chart.m" + std::to_string(mode) + ".p1.max";
        // One process, one repetition: the table, then only the warning.
        EXPECT_EQ(a.out, (std::vector<std::string>{
                             "          Maximum results in: " + name,
                             "          warning: no repetitions, results likely contain "
                             "badly wrong values"}));
        const std::vector<std::string> table = result_lines(name);
        ASSERT_EQ(table.size(), 19u);
        EXPECT_EQ(table[0], std::string(labels[mode]) +
                                "   0.5 K     1 K     2 K     4 K     8 K    16 K    32 K"
                                "    64 K   128 K   256 K   512 K     1 M");
        std::string cells;
        for (int k = 0; k < 12; ++k) {
            cells += "    1.00";
        }
        for (int s = 0; s < 18; ++s) {
            char label[16];
            std::snprintf(label, sizeof label, "%8d   ", stride_table[s]);
            EXPECT_EQ(table[s + 1], label + cells);
        }
    }
}

TEST_F(AnalysisTest, WithoutRepetitionsNothingIsReadAndEveryCellIsZero) {
    p.mxsize = 128;
    p.mxstrds = 2;
    nrofrep = 0;
    const Analysis a = analyze();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out.back(),
              "          warning: no repetitions, results likely contain badly wrong values");
    EXPECT_EQ(
        result_lines("chart.m0.p1.max"),
        (std::vector<std::string>{"Load sum      0.5 K     1 K", "       1       0.00    0.00",
                                  "       2       0.00    0.00"}));
}

TEST_F(AnalysisTest, MissingFileStopsBeforeTheResultAndKeepsTheUnreadFiles) {
    p.nProc = 2;
    nrofrep = 2;
    // Made as the sweep makes them, so that they are this run's: its removal of what it
    // created, which runs however the run ends, must leave the unread ones too.
    for (const auto &[rep, cid] :
         {std::pair{1, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{2, 1}}) {
        memparm made = p;
        made.rep = rep;
        made.cid = cid;
        std::FILE *file = tidewell::temp_files::create(made);
        ASSERT_NE(file, nullptr) << temp_name(rep, cid);
        const results_matrix m = {};
        ASSERT_EQ(std::fwrite(m, sizeof m, 1, file), 1u);
        ASSERT_EQ(std::fclose(file), 0);
    }
    ASSERT_EQ(unlink(temp_name(1, 1).c_str()), 0);
    const Analysis a = analyze();
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(
        a.out,
        (std::vector<std::string>{"Can't open input file for reading chart.m0.p2.out.r1.2f"}));
    tidewell::temp_files::remove_created();
    EXPECT_FALSE(exists(temp_name(1, 0)));
    EXPECT_TRUE(exists(temp_name(2, 0)));
    EXPECT_TRUE(exists(temp_name(2, 1)));
    EXPECT_FALSE(exists("chart.m0.p2.max"));
}

TEST_F(AnalysisTest, AFileReadShortNeverReplacesTheEarlierResult) {
    // The figures are printed as partial, the draft goes, and the earlier result stays as it
    // was. (A file written short, which its process notes in the run's record, is a full
    // disk: the program's tests fill one.)
    dir.write("chart.m0.p1.max", "an earlier result\n");
    write(1, 0, 1, 1, [](int, int) { return 42.0; });
    ASSERT_EQ(truncate(temp_name(1, 0).c_str(), 100), 0);
    ASSERT_GE(tidewell::temp_files::result_draft(0, 1), 0);
    const Analysis a = analyze();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(
        a.out,
        (std::vector<std::string>{
            "Couldn't read temp data",
            "          Data lost, chart.m0.p1.max left as it was; the figures below are partial",
            "          warning: no repetitions, results likely contain badly wrong values"}));
    EXPECT_TRUE(tidewell::temp_files::any_failure());
    EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), "an earlier result\n");
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m0.p1.max"});
}

TEST_F(AnalysisTest, LinkPlantedAtTheResultNameIsNotFollowed) {
    write(1, 0, 1, 1, [](int, int) { return 1.0; });
    const std::string victim = dir.write("victim", "untouched\n");
    ASSERT_EQ(symlink(victim.c_str(), "chart.m0.p1.max"), 0);
    support::Capture err(STDERR_FILENO);
    const Analysis a = analyze();
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.out, (std::vector<std::string>{"          Maximum results in: chart.m0.p1.max"}));
    EXPECT_EQ(err.text(),
              "Can't open chart.m0.p1.max: not a regular file (move it away, or run "
              "in another folder)\n");
    EXPECT_EQ(support::read_file(victim), "untouched\n");
    // The draft written for the result went with the failure.
    EXPECT_EQ(support::files_in(dir.path()),
              (std::vector<std::string>{"chart.m0.p1.max", "victim"}));
}

TEST_F(AnalysisTest, AFullDiskAtTheResultLeavesTheEarlierResultWhole) {
    write(1, 0, 1, 1, [](int, int) { return 1.0; });
    dir.write("chart.m0.p1.max", "an earlier result\n");
    // The draft that the run keeps open for the result, as a full disk would take it.
    const int draft = tidewell::temp_files::result_draft(0, 1);
    ASSERT_GE(draft, 0);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, draft), draft);
    close(full);
    const Analysis a = analyze();
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.out, (std::vector<std::string>{"          Maximum results in: chart.m0.p1.max",
                                               "Couldn't write chart.m0.p1.max"}));
    EXPECT_EQ(support::read_file(dir.file("chart.m0.p1.max")), "an earlier result\n");
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m0.p1.max"});
}

TEST_F(AnalysisTest, LinkPlantedAtATemporaryNameIsNotRead) {
    const std::string victim = dir.write("victim", std::string(3840, 'x'));
    ASSERT_EQ(symlink(victim.c_str(), temp_name(1, 0).c_str()), 0);
    EXPECT_EQ(
        analyze().out,
        (std::vector<std::string>{"Can't open input file for reading chart.m0.p1.out.r1.1f"}));
}

TEST_F(AnalysisTest, FifoOrDirectoryAtATemporaryNameIsRefusedAndKept) {
    const auto expect_refused = [&](const char *what, bool (*is_kind)(mode_t)) {
        SCOPED_TRACE(what);
        EXPECT_EQ(
            analyze().out,
            (std::vector<std::string>{"Can't open input file for reading chart.m0.p1.out.r1.1f"}));
        struct stat st {};
        ASSERT_EQ(lstat(temp_name(1, 0).c_str(), &st), 0);
        EXPECT_TRUE(is_kind(st.st_mode));
        EXPECT_FALSE(exists("chart.m0.p1.max"));
    };
    ASSERT_EQ(mkfifo(temp_name(1, 0).c_str(), 0600), 0);
    expect_refused("FIFO", [](mode_t m) { return S_ISFIFO(m); });
    ASSERT_EQ(unlink(temp_name(1, 0).c_str()), 0);
    ASSERT_EQ(mkdir(temp_name(1, 0).c_str(), 0700), 0);
    expect_refused("directory", [](mode_t m) { return S_ISDIR(m); });
}

TEST_F(AnalysisTest, RunsBeyondTheStoreAreRefused) {
    for (const auto &[reps, procs] : {std::pair{8, 1}, std::pair{1, 17}}) {
        nrofrep = reps;
        p.nProc = procs;
        support::Capture err(STDERR_FILENO);
        EXPECT_EQ(analyze().status, -1);
        EXPECT_EQ(err.text(),
                  "tidewell: the analysis holds at most 7 repetitions of 16 processes\n");
    }
}

}  // namespace
