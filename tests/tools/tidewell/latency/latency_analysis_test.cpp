// The analysis of a latency test in-process, on matrices written by hand: the best of a cell
// is its smallest value, an outlier lies above it, and only the chasing process's files
// are read.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis.h"
#include "capture.h"
#include "curve.h"
#include "files.h"
#include "latency_run.h"
#include "program.h"
#include "run.h"
#include "tidewell_testdir.h"

namespace {

class LatencyAnalysis : public ::testing::Test {
  protected:
    void TearDown() override { nrofrep = 3; }

    // Repetition rep's file of process 0: one line of 64 bytes, one set of 512 bytes.
    void write(int rep, double value) const {
        results_matrix m = {};
        m[0][1] = 8;
        m[1][0] = 512;
        m[1][1] = value;
        tidewell_test::write_matrix(
            "chart.m4.p" + std::to_string(p.nProc) + ".out.r" + std::to_string(rep) + ".1f", m);
    }

    support::TempDir dir;
    tidewell_test::InDirectory in_dir{dir.path()};
    memparm p{.mxstrds = 20, .mxsize = 64, .minsize = 64, .mxiters = 1, .nProc = 1, .mode = 4};
};

TEST_F(LatencyAnalysis, TheSmallestIsBestAndOutliersLieAboveItByTheMirroredFactor) {
    struct Case {
        std::vector<double> values;  // one per repetition
        std::string cell;
        int outliers;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.5}, "    1.00", 1},  // above 1.33 times the smallest
        {{2.6, 2.0}, "    2.00", 0},
        {{3.0, 4.0}, "    3.00", 0},  // exactly at the threshold is kept
        {{0, 0}, "    0.00", 0},      // a cell that was not measured
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        nrofrep = static_cast<int>(c.values.size());
        for (int r = 0; r < nrofrep; ++r) {
            write(r + 1, c.values[r]);
        }
        support::Capture out(STDOUT_FILENO);
        ASSERT_EQ(analyze_rep(&p), 0);
        const std::vector<std::string> lines = support::lines(out.text());
        ASSERT_EQ(lines.size(), 4u) << out.text();
        EXPECT_EQ(lines[0], "          Minimum results in: chart.m4.p1.lat");
        EXPECT_EQ(lines[1], "          " + std::to_string(c.outliers) +
                                " outliers (values higher than 1.33*min), out of " +
                                std::to_string(c.values.size()) + " values");
        const std::vector<std::string> table =
            support::lines(support::read_file(dir.file("chart.m4.p1.lat")));
        ASSERT_EQ(table.size(), 7u);
        EXPECT_EQ(table[0], "# tidewell latency: nanoseconds per load, the smallest of " +
                                std::to_string(c.values.size()) + " values per cell");
        EXPECT_EQ(table[2], "# pages 4K");
        EXPECT_EQ(table[3], "# pinned no");
        // The line the tool believes this machine has, which its chains visit.
        EXPECT_EQ(table[4], "# line " + std::to_string(tidewell::believed_line_bytes()) + " bytes");
        EXPECT_EQ(table[5], "Random lat    0.5 K");
        EXPECT_EQ(table[6], "       8   " + c.cell);
    }
}

// One repetition in one process gives each cell one value, and the heading says just that.
TEST_F(LatencyAnalysis, ASingleValuePerCellIsNamedAsOne) {
    nrofrep = 1;
    write(1, 1.25);
    support::Capture out(STDOUT_FILENO);
    ASSERT_EQ(analyze_rep(&p), 0) << out.text();
    const std::vector<std::string> table =
        support::lines(support::read_file(dir.file("chart.m4.p1.lat")));
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[0], "# tidewell latency: nanoseconds per load, one value per cell");
    EXPECT_EQ(table[6], "       8       1.25");
}

// In a loaded run only process 0 measures; the loaders leave no file to be missed.
TEST_F(LatencyAnalysis, ALoadedRunReadsTheChasingProcessOnly) {
    p.nProc = 3;
    nrofrep = 2;
    write(1, 5.0);
    write(2, 4.0);
    support::Capture out(STDOUT_FILENO);
    ASSERT_EQ(analyze_rep(&p), 0) << out.text();
    EXPECT_EQ(support::lines(support::read_file(dir.file("chart.m4.p3.lat"))).back(),
              "       8       4.00");
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m4.p3.lat"});
}

// A curve (-L) from the chase's files: a level's nanoseconds are the smallest of the
// repetitions', its MB/s their mean, the lines go in increasing order of MB/s whatever the
// order of the levels, and the spread is that of the nanoseconds.
TEST_F(LatencyAnalysis, ACurveTakesTheSmallestNanosecondsAndTheMeanBandwidthOfEachLevel) {
    p.nProc = 2;
    nrofrep = 3;
    struct Level {
        double mbps[3];
        double ns[3];
    };
    // The middle level's loaders moved less on average than the first paced level's.
    const Level levels[] = {
        {{0, 0, 0}, {50, 50, 50}},
        {{3000, 3000, 3000}, {90, 80, 100}},
        {{1000, 2000, 3000}, {110, 70, 95}},  // two above 70 / 0.75
    };
    for (int r = 0; r < nrofrep; ++r) {
        results_matrix m = {};
        for (int k = 0; k < 3; ++k) {
            m[k + 1][0] = k;
            m[k + 1][1] = levels[k].ns[r];
            m[k + 1][2] = levels[k].mbps[r];
        }
        tidewell_test::write_matrix("chart.m4.p2.out.r" + std::to_string(r + 1) + ".1f", m);
    }
    tidewell::Run run;
    run.selector = 4;
    run.seed = 7;
    run.curve_levels = 3;
    run = tidewell::settle(run);
    support::Capture out(STDOUT_FILENO);
    ASSERT_EQ(tidewell::report(tidewell::analyze(p, run, {})), 0);
    const std::vector<std::string> lines = support::lines(out.text());
    ASSERT_EQ(lines.size(), 4u) << out.text();
    EXPECT_EQ(lines[0], "          Curve results in: chart.m4.p2.curve");
    EXPECT_EQ(lines[1], "          2 outliers (values higher than 1.33*min), out of 9 values");
    EXPECT_EQ(support::files_in(dir.path()), std::vector<std::string>{"chart.m4.p2.curve"});
    const std::vector<std::string> curve =
        support::lines(support::read_file(dir.file("chart.m4.p2.curve")));
    ASSERT_EQ(curve.size(), 11u);
    EXPECT_EQ(curve[0],
              "# tidewell loaded latency: per level, the loaders' MB/s in total, the mean of 3 "
              "repetitions, and the chase's nanoseconds per load, the smallest of 3 values");
    EXPECT_EQ(curve[1], "# seed 7");
    EXPECT_EQ(curve[2], "# pages 4K");
    EXPECT_EQ(curve[3], "# pinned no");
    EXPECT_EQ(curve[4], "# loaders 1, load sum over " +
                            std::to_string(tidewell::latency::loader_bytes() >> 20) +
                            " MiB each in chunks of 64 KiB, at 3 levels from none to flat out, "
                            "beside the one chase");
    EXPECT_EQ(curve[5], "# line " + std::to_string(tidewell::believed_line_bytes()) + " bytes");
    EXPECT_EQ(curve[6], "# working set 0.5 K");
    EXPECT_EQ(curve[7], "Random lat         MB/s         ns");
    EXPECT_EQ(curve[8], "                   0.00      50.00");
    EXPECT_EQ(curve[9], "                2000.00      70.00");
    EXPECT_EQ(curve[10], "                3000.00      80.00");
}

}  // namespace

// The loaders' pace: level k of 0 .. top loads a chunk every top / k of the chunk's time flat
// out, so that the levels' rates step evenly; the top level does not wait; level 0 and a
// curve without levels load nothing.
TEST(CurvePace, EachLevelLoadsItsShareOfTheFullRate) {
    struct Case {
        double full;
        int level, top;
        double period;
    };
    const Case cases[] = {
        {1000, 4, 4, 0}, {1000, 1, 4, 4000}, {1000, 2, 4, 2000},     {1000, 3, 4, 4000.0 / 3},
        {1000, 1, 1, 0}, {1000, 5, 4, 0},    {1000, 0, 4, INFINITY}, {1000, 1, 0, INFINITY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " of " + std::to_string(c.top));
        EXPECT_DOUBLE_EQ(tidewell::latency::curve::chunk_period(c.full, c.level, c.top), c.period);
    }
}
