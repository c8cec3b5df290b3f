// The analysis of a latency test in-process, on matrices written by hand: the best of a cell
// is its smallest value, an outlier lies above it, and only the chasing process's files
// are read.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis.h"
#include "capture.h"
#include "files.h"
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

}  // namespace
