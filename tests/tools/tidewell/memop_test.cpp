// The measurement sweep in-process with the nominal-cost kernels, whose "tick counts"
// follow from their arguments, so every cell of the matrix can be checked.
#include "memop.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "chartfiles.h"
#include "kernels_internal.h"
#include "memop_section.h"
#include "files.h"
#include "program.h"
#include "tidewell_testdir.h"

namespace {

using support::exists;

constexpr int stride_table[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

// A sweep of test 0 in one process, repetition 1, one iteration, with the nominal-cost
// kernels over mxstrds strides and the working sets minsize to mxsize elements.
memparm sweep_of(int mxstrds, int minsize, int mxsize) {
    return {.mxstrds = mxstrds,
            .mxsize = mxsize,
            .minsize = minsize,
            .mxiters = 1,
            .nProc = 1,
            .mode = 0,
            .cid = 0,
            .optsel = 1,
            .rep = 1};
}

class MemopTest : public ::testing::Test {
  protected:
    void SetUp() override { tic = 1000; }

    int sweep(const memparm &p) { return memop_in_section(p); }

    // Reads the file and removes it, as the analysis does: the next sweep creates it anew.
    results_matrix &read_matrix(const std::string &name) {
        const std::string bytes = support::read_file(dir.file(name));
        EXPECT_EQ(unlink(dir.file(name).c_str()), 0);
        EXPECT_EQ(bytes.size(), sizeof(results_matrix));
        std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), sizeof matrix),
                  reinterpret_cast<char *>(matrix));
        return matrix;
    }

    support::TempDir dir;
    tidewell_test::InDirectory in_dir{dir.path()};
    results_matrix matrix = {};
};

struct NominalCase {
    int mode;
    int mxiters;
    int mxstrds;
    // Iterations for the sizes 2^4 to 2^19 elements.
    std::vector<int> iterations;
};

TEST_F(MemopTest, EveryCellFollowsFromTheNominalCost) {
    const NominalCase cases[] = {
        {0, 16, 20, {256, 256, 256, 64, 64, 64, 64, 16, 16, 16, 16, 16, 4, 4, 4, 1}},
        {1, 16, 4, {256, 256, 256, 64, 64, 64, 64, 16, 16, 16, 16, 16, 4, 4, 4, 1}},
        {2, 16, 4, {256, 256, 256, 64, 64, 64, 64, 16, 16, 16, 16, 16, 4, 4, 4, 1}},
        {3, 16, 4, {256, 256, 256, 64, 64, 64, 64, 16, 16, 16, 16, 16, 4, 4, 4, 1}},
        // The two largest classes keep their fixed counts, above the class below them.
        {0, 2, 2, {32, 32, 32, 8, 8, 8, 8, 2, 2, 2, 2, 2, 4, 4, 4, 1}},
        {0, 1, 2, std::vector<int>(16, 1)},
        {0, 0, 2, std::vector<int>(16, 0)},
    };
    for (const NominalCase &c : cases) {
        SCOPED_TRACE("test " + std::to_string(c.mode) + ", -i " + std::to_string(c.mxiters));
        memparm p = sweep_of(c.mxstrds, 16, 1 << 19);
        p.mxiters = c.mxiters;
        p.mode = c.mode;
        ASSERT_EQ(sweep(p), 0);
        const results_matrix &m = read_matrix("chart.m" + std::to_string(c.mode) + ".p1.out.r1.1f");
        const int strides = std::min(c.mxstrds, 18);
        // Every warm-up pass adds 1.0 to the first element of both arrays, which start
        // at 1.0; the nominal cost reads them after the pass of its own cell.
        double first = 1.0;
        for (int j = 1; j <= strides; ++j) {
            const int stride = stride_table[j - 1];
            EXPECT_EQ(m[0][j], stride);
            for (int i = 1; i <= 16; ++i) {
                const int size = 16 << (i - 1);
                const int iters = c.iterations[i - 1];
                first += 1.0;
                const double b_first = c.mode >= 2 ? first : 0.0;
                const int ticks = static_cast<int>(stride + first + size + iters + b_first);
                const std::int64_t bytes = std::int64_t{size / stride} * stride * 8 * iters;
                EXPECT_EQ(m[i][0], size * 8.0);
                EXPECT_DOUBLE_EQ(m[i][j], bytes / ((ticks - 4) / tic))
                    << "stride " << stride << ", " << size << " elements";
            }
        }
    }
}

// A clock that advances by more than 2^32 ticks between two reads: every kernel call
// lasts longer than an int, or even an unsigned int, can count.
constexpr std::uint64_t long_call = 5'000'000'007;
std::uint64_t now = 0;
std::uint64_t slow_clock() {
    return now += long_call;
}

struct SlowClock {
    SlowClock() { kernels::set_tick_source(slow_clock); }
    ~SlowClock() { kernels::set_tick_source(nullptr); }
};

TEST_F(MemopTest, CallsLongerThanTheIntRangeOfTicksGiveTheirTrueFigure) {
    const SlowClock clock;
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE("test " + std::to_string(mode));
        memparm p = sweep_of(2, 16, 32);
        p.optsel = 0;
        p.mode = mode;
        ASSERT_EQ(sweep(p), 0);
        const results_matrix &m = read_matrix("chart.m" + std::to_string(mode) + ".p1.out.r1.1f");
        // One iteration over every element: the strides 1 and 2 divide both sizes.
        for (int i = 1; i <= 2; ++i) {
            for (int j = 1; j <= 2; ++j) {
                const std::int64_t bytes = (16 << (i - 1)) * 8;
                EXPECT_DOUBLE_EQ(m[i][j], bytes / ((long_call - 4) / tic))
                    << "row " << i << ", column " << j;
            }
        }
    }
}

TEST_F(MemopTest, ByteCountsOfStridesThatDoNotDivideTheWorkingSet) {
    // Stride 3 over 64 elements moves 63 of them; stride 32 over 16 elements none.
    ASSERT_EQ(sweep(sweep_of(20, 16, 64)), 0);
    const results_matrix &m = read_matrix("chart.m0.p1.out.r1.1f");
    // Row 3 is 64 elements, column 3 stride 3, the 9th cell swept: 2 strides of 3 sizes
    // before it, then 3 of its own. Row 1 is 16 elements, column 17 stride 32.
    const double first_at_stride3 = 1.0 + 2 * 3 + 3;
    const int ticks3 = static_cast<int>(3 + first_at_stride3 + 64 + 1);
    EXPECT_DOUBLE_EQ(m[3][3], 63 * 8 / ((ticks3 - 4) / tic));
    EXPECT_EQ(m[1][17], 0.0);
}

TEST_F(MemopTest, MatrixLayoutAndTheCellsTheSweepLeavesEmpty) {
    struct LayoutCase {
        int mxstrds;
        int minsize;
        int mxsize;
        int strides;
        std::vector<double> sizes;
    };
    const LayoutCase cases[] = {
        {3, 64, 256, 3, {512, 1024, 2048}},
        // No size to run: the stride labels and the file are still written.
        {20, 512, 256, 18, {}},
        {0, 64, 64, 0, {512}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE("-s " + std::to_string(c.mxstrds) + ", sizes " + std::to_string(c.minsize) +
                     " to " + std::to_string(c.mxsize));
        ASSERT_EQ(sweep(sweep_of(c.mxstrds, c.minsize, c.mxsize)), 0);
        const results_matrix &m = read_matrix("chart.m0.p1.out.r1.1f");
        for (int i = 0; i < NROWS; ++i) {
            for (int j = 0; j < NCOLS; ++j) {
                const bool stride_label = i == 0 && j >= 1 && j <= c.strides;
                const bool size_label = j == 0 && i >= 1 && i <= static_cast<int>(c.sizes.size());
                const bool cell =
                    i >= 1 && i <= static_cast<int>(c.sizes.size()) && j >= 1 && j <= c.strides;
                if (stride_label) {
                    EXPECT_EQ(m[i][j], stride_table[j - 1]);
                } else if (size_label) {
                    EXPECT_EQ(m[i][j], c.sizes[i - 1]);
                } else if (cell) {
                    EXPECT_GT(m[i][j], 0.0) << "row " << i << ", column " << j;
                } else {
                    EXPECT_EQ(m[i][j], 0.0) << "row " << i << ", column " << j;
                }
            }
        }
    }
}

TEST_F(MemopTest, FileNames) {
    struct NameCase {
        int mode, nproc, rep, cid;
        std::string name;
    };
    const NameCase cases[] = {
        {2, 4, 3, 0, "chart.m2.p4.out.r3.1f"},
        {1, 4, 2, 3, "chart.m1.p4.out.r2.4f"},
        {0, 10, 1, 0, "chart.m0.p:.out.r1.1f"},
        {3, 16, 7, 15, "chart.m3.p@.out.r7.@f"},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(tidewell::temp_file_name(c.mode, c.nproc, c.rep, c.cid), c.name);
        memparm p = sweep_of(1, 16, 16);
        p.nProc = c.nproc;
        p.mode = c.mode;
        p.cid = c.cid;
        p.rep = c.rep;
        ASSERT_EQ(sweep(p), 0);
        EXPECT_TRUE(exists(c.name)) << c.name;
    }
    EXPECT_EQ(tidewell::result_file_name(0, 1), "chart.m0.p1.max");
    EXPECT_EQ(tidewell::result_file_name(3, 10), "chart.m3.p:.max");
}

TEST_F(MemopTest, AFileAlreadyAtTheNameIsNeitherUsedNorTouched) {
    // Another run's file, or one that a killed run left.
    const std::string other = dir.write("chart.m0.p1.out.r1.1f", "another run's data\n");
    support::Capture err(STDERR_FILENO);
    EXPECT_EQ(sweep(sweep_of(1, 16, 16)), -1);
    EXPECT_EQ(err.text(),
              "Can't open chart.m0.p1.out.r1.1f: File exists (left by a run that was killed? "
              "remove it if no other run is using this folder)\n");
    EXPECT_EQ(support::read_file(other), "another run's data\n");
}

TEST_F(MemopTest, LinkPlantedAtTheFileNameIsNotFollowed) {
    const std::string victim = dir.write("victim", "untouched\n");
    ASSERT_EQ(symlink(victim.c_str(), "chart.m0.p1.out.r1.1f"), 0);
    support::Capture err(STDERR_FILENO);
    EXPECT_EQ(sweep(sweep_of(1, 16, 16)), -1);
    EXPECT_EQ(err.text(),
              "Can't open chart.m0.p1.out.r1.1f: not a regular file (move it away, "
              "or run in another folder)\n");
    EXPECT_EQ(support::read_file(victim), "untouched\n");
}

}  // namespace
