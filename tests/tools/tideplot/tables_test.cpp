// The readers of tidewell's result file and of find_elemcost_full's table, the CSV, the
// measured steps and the cache marks, and the quoting of text for gnuplot, in-process.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "chart.h"
#include "csv.h"
#include "fit_table.h"
#include "gnuplot.h"
#include "levels.h"
#include "pictures.h"
#include "program.h"
#include "steps.h"

namespace {

using namespace tideplot;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A result file as tidewell's analysis writes it: label, "%8.2f" cells.
std::string result_file(const char *label, const std::vector<long long> &bytes,
                        const std::vector<std::pair<int, std::vector<double>>> &rows) {
    std::string text = label;
    char buf[64];
    for (const long long b : bytes) {
        if (b < 1024) {
            std::snprintf(buf, sizeof buf, "%6.1f K", b / 1024.0);
        } else if (b < 1048576) {
            std::snprintf(buf, sizeof buf, "%6lld K", b / 1024);
        } else {
            std::snprintf(buf, sizeof buf, "%6lld M", b / 1048576);
        }
        text += buf;
    }
    text += "\n";
    for (const auto &[stride, cells] : rows) {
        std::snprintf(buf, sizeof buf, "%8d   ", stride);
        text += buf;
        for (const double v : cells) {
            std::snprintf(buf, sizeof buf, "%8.2f", v);
            text += buf;
        }
        text += "\n";
    }
    return text;
}

std::string repeated(const std::string &piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) {
        out += piece;
    }
    return out;
}

std::vector<std::string> labels_of(const Chart &c) {
    std::vector<std::string> out;
    for (const WorkingSet &s : c.sizes) {
        out.push_back(s.label);
    }
    return out;
}

std::vector<long long> bytes_of(const Chart &c) {
    std::vector<long long> out;
    for (const WorkingSet &s : c.sizes) {
        out.push_back(s.bytes);
    }
    return out;
}

TEST(ResultFile, CellsThatRunTogetherAreSplitAfterTheirTwoDecimals) {
    const std::string text = result_file("Load sum   ", {512, 1024, 2048, 4096},
                                         {{1, {172568.06, 187912.69, 9999.99, 1234567.89}},
                                          {64, {10000.00, 99999.99, 100000.00, 0.00}}});
    // The first line of cells has no space between its figures at all.
    ASSERT_THAT(text, HasSubstr("172568.06187912.69 9999.991234567.89"));
    const ChartReading r = parse_chart(text);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.chart.test, "Load sum");
    EXPECT_THAT(labels_of(r.chart), ElementsAre("0.5 K", "1 K", "2 K", "4 K"));
    EXPECT_THAT(bytes_of(r.chart), ElementsAre(512, 1024, 2048, 4096));
    ASSERT_EQ(r.chart.rows.size(), 2u);
    EXPECT_EQ(r.chart.rows[0].stride, 1);
    EXPECT_THAT(r.chart.rows[0].text,
                ElementsAre("172568.06", "187912.69", "9999.99", "1234567.89"));
    EXPECT_THAT(r.chart.rows[0].cells, ElementsAre(172568.06, 187912.69, 9999.99, 1234567.89));
    EXPECT_EQ(r.chart.rows[1].stride, 64);
    EXPECT_THAT(r.chart.rows[1].text, ElementsAre("10000.00", "99999.99", "100000.00", "0.00"));
}

TEST(ResultFile, EveryFormOfAValidFileIsRead) {
    struct Case {
        const char *name;
        std::string text;
        std::string test;
        std::vector<long long> bytes;
        std::vector<std::vector<std::string>> cells;
    };
    const std::vector<Case> cases = {
        {"one row, one size",
         result_file("Copy store ", {8388608}, {{1, {5266.53}}}),
         "Copy store",
         {8388608},
         {{"5266.53"}}},
        {"largest first (-o)",
         result_file("Load copy  ", {4096, 2048, 1024}, {{2, {1, 2, 3}}}),
         "Load copy",
         {4096, 2048, 1024},
         {{"1.00", "2.00", "3.00"}}},
        // 64 and 128 bytes both print as "0.1 K"; the doubling from "0.2 K" settles them.
        {"labels rounded below 1 K",
         result_file("Const store", {8, 16, 32, 64, 128, 256}, {{1, {1, 2, 3, 4, 5, 6}}}),
         "Const store",
         {8, 16, 32, 64, 128, 256},
         {{"1.00", "2.00", "3.00", "4.00", "5.00", "6.00"}}},
        {"8 GiB",
         result_file("Load sum   ", {4294967296, 8589934592}, {{1, {1, 2}}}),
         "Load sum",
         {4294967296, 8589934592},
         {{"1.00", "2.00"}}},
        // A kernel faster than the timer's overhead measures below zero; printf's words for
        // the non-finite stay cells too.
        {"negative and non-finite cells",
         "Load sum      0.5 K     1 K     2 K     4 K\n       1      -3.50     inf    "
         "-nan-12345.67\n",
         "Load sum",
         {512, 1024, 2048, 4096},
         {{"-3.50", "inf", "-nan", "-12345.67"}}},
        {"no test label, CRLF and a trailing blank line",
         "     1 M     2 M\r\n       1      1.00    2.00\r\n\n",
         "",
         {1048576, 2097152},
         {{"1.00", "2.00"}}},
        // tidewell -n 4 -r 4: one working set of 16 elements, 128 bytes.
        {"a lone \"0.1 K\" is the power of two nearest to 0.1 K",
         result_file("Load sum   ", {128}, {{1, {1}}}),
         "Load sum",
         {128},
         {{"1.00"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChartReading r = parse_chart(c.text);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.chart.test, c.test);
        EXPECT_EQ(bytes_of(r.chart), c.bytes);
        ASSERT_EQ(r.chart.rows.size(), c.cells.size());
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            EXPECT_EQ(r.chart.rows[k].text, c.cells[k]);
        }
    }
}

TEST(ResultFile, NonFiniteCellsBecomeNonFiniteNumbers) {
    const ChartReading r =
        parse_chart("Load sum      0.5 K     1 K\n       1        inf    -nan\n");
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(std::isinf(r.chart.rows[0].cells[0]));
    EXPECT_TRUE(std::isnan(r.chart.rows[0].cells[1]));
}

TEST(ResultFile, WhatIsNotAResultTableIsRefusedWithTheReason) {
    const std::string header = "Load sum      0.5 K     1 K\n";
    const struct {
        std::string text, error;
    } cases[] = {
        {"", "empty: not a tidewell result table"},
        {"\n\n", "empty: not a tidewell result table"},
        {"hello world\n1 2 3\n",
         "not a tidewell result table: line 1 names no working-set sizes (\"0.5 K     1 K ...\")"},
        {header, "the table has no stride lines"},
        {header + "       1      1.00\n", "line 2 has 1 cells for 2 working-set sizes"},
        {header + "       1      1.00    2.00    3.00\n",
         "line 2 has 3 cells for 2 working-set sizes"},
        {header + "       1      1.00    2.0\n",
         "line 2: cell 2 is not a figure with two decimals"},
        {header + "       1      1.00    2.00\n    x   \n",
         "line 3: a stride line begins with a whole number, not \"x\""},
        {header + "  1.5         1.00    2.00\n",
         "line 2: a stride line begins with a whole number, not \"1.5\""},
        {header + "       1      1.00" + std::string(400, '9') + ".00\n",
         "line 2: cell 2 is beyond the range of a number"},
        {"Load sum      3 K    10 K\n       1      1.00    2.00\n",
         "the working-set label \"3 K\" is no power of two of bytes"},
        {"Load sum      1 K     2 K 99999999999999999999 M\n       1    1.00    2.00    3.00\n",
         "the working-set label \"99999999999999999999 M\" is no power of two of bytes"},
        {"Load sum      1 K     4 K\n       1      1.00    2.00\n",
         "the working-set labels do not double (or halve) from column to column"},
        {"Load sum      1 K     2 K     1 K\n       1    1.00    2.00    3.00\n",
         "the working-set labels do not double (or halve) from column to column"},
        // 200 000 columns: refused from the header's length, before anything is split.
        {"Load sum" + repeated("     1 K", 200000) + "\n" + "       1" +
             repeated("    1.00", 200000),
         "not a tidewell result table: line 1 is longer than a header of 59 working-set sizes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_chart(c.text).error, c.error);
    }
}

TEST(ResultFile, EachLabelIsThePowerOfTwoItWasRoundedFrom) {
    const struct {
        std::vector<std::string> labels;
        std::vector<std::int64_t> bytes;
    } cases[] = {
        // 8, 16 and 32 bytes all print as "0.0 K", 64 and 128 as "0.1 K".
        {{"0.0 K", "0.0 K", "0.0 K", "0.1 K", "0.1 K", "0.2 K"}, {8, 16, 32, 64, 128, 256}},
        {{"0.1 K", "0.2 K", "0.5 K"}, {128, 256, 512}},
        {{"0.1 K", "0.1 K"}, {64, 128}},
        {{"0.2 K", "0.1 K", "0.1 K"}, {256, 128, 64}},
        {{"0.1 K"}, {128}},
        {{"0.0 K"}, {8}},
        {{"512 K", "1 M", "2 M"}, {524288, 1048576, 2097152}},
        {{"8192 M"}, {std::int64_t{1} << 33}},
        {{"2199023255552 M"}, {std::int64_t{1} << 61}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.labels));
        const LabelBytes r = label_bytes(c.labels);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.bytes, c.bytes);
    }
    // Past 2^61 twice the size is no count of bytes; 60 doublings from 8 bytes are past it.
    EXPECT_EQ(label_bytes({"4398046511104 M"}).error,
              "the working-set label \"4398046511104 M\" is no power of two of bytes");
    std::vector<std::string> many;
    for (int e = 3; e <= 61; ++e) {
        many.push_back(tidewell_label(std::int64_t{1} << e));
    }
    EXPECT_EQ(label_bytes(many).error, "");
    many.push_back("0.0 K");
    EXPECT_EQ(label_bytes(many).error, "line 1 names 60 working-set sizes, more than 59 doublings");
}

TEST(ResultFile, StrideLinesBeyondTheLimitAreRefusedAsTheyAreRead) {
    std::string text = "Load sum      0.5 K\n";
    for (std::size_t k = 0; k < picture_rows; ++k) {
        text += "       1       1.00\n";
    }
    EXPECT_EQ(parse_chart(text).error, "");
    text += "       1       1.00\n";
    EXPECT_EQ(parse_chart(text).error, "more than 64 stride lines, far more than tidewell writes");
    EXPECT_EQ(parse_chart(text, csv_rows).error, "");
}

TEST(ResultFile, TitleNamesTheTestAndTheProcessCountOfTheFileName) {
    Chart chart;
    chart.test = "Load sum";
    EXPECT_EQ(chart_title(chart, "/x/chart.m0.p1.max"), "Load sum, 1 process");
    EXPECT_EQ(chart_title(chart, "chart.m0.p4.max"), "Load sum, 4 processes");
    // 16 processes: tidewell writes the character '0' + 16.
    EXPECT_EQ(chart_title(chart, "chart.m0.p@.max"), "Load sum, 16 processes");
    EXPECT_EQ(chart_title(chart, "mine.max"), "Load sum");
    // The totals of a run of several processes.
    EXPECT_EQ(chart_title(chart, "run/chart.m0.p2.sum"), "Load sum, total of 2 processes");
    EXPECT_EQ(chart_title(chart, "chart.m0.p@.sum"), "Load sum, total of 16 processes");
    EXPECT_EQ(chart_title(chart, "mine.sum"), "Load sum");
    chart.test.clear();
    EXPECT_EQ(chart_title(chart, "dir/mine.txt"), "mine.txt");
}

TEST(ResultFile, CsvHasEveryCellWithItsBytesStrideAndFigureAsWritten) {
    const ChartReading r = parse_chart(result_file(
        "Load sum   ", {524288, 1048576}, {{1, {172568.06, 99.50}}, {32, {0.00, 100000.00}}}));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(chart_csv(r.chart),
              "bytes,stride,mbps\n"
              "524288,1,172568.06\n"
              "1048576,1,99.50\n"
              "524288,32,0.00\n"
              "1048576,32,100000.00\n");
}

// A table of totals, as tidewell writes it: its wide figures run together and are read as
// MB/s, the kind of the test its label names.
TEST(ResultFile, TotalsAreReadAndWrittenAsCsvLikeMaxima) {
    const ChartReading r = parse_chart(
        "Copy store      8 K    16 K\n"
        "       1   195559.43114444.85\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.chart.kind.arrays, 2);
    EXPECT_EQ(r.chart.kind.measure, tidewell::Result::bandwidth);
    EXPECT_EQ(chart_title(r.chart, "chart.m3.p2.sum"), "Copy store, total of 2 processes");
    EXPECT_EQ(chart_csv(r.chart),
              "bytes,stride,mbps\n"
              "8192,1,195559.43\n"
              "16384,1,114444.85\n");
}

// Only the name tells a table of totals from one of maxima, and the picture says which it is.
TEST(ResultFile, TotalsArePicturedAsTotalBandwidth) {
    using tidewell::Result;
    EXPECT_TRUE(named_as("run/chart.m0.p2.sum", Result::total));
    EXPECT_TRUE(named_as("mine.sum", Result::total));
    EXPECT_FALSE(named_as("chart.m0.p2.max", Result::total));
    EXPECT_FALSE(named_as("chart.m0.p2.sum.png", Result::total));
    EXPECT_FALSE(named_as("sum", Result::total));
    EXPECT_TRUE(named_as("chart.m4.p2.curve", Result::curve));

    const Chart chart =
        parse_chart("Load sum      0.5 K     1 K\n       1     100.00   90.00\n").chart;
    const TitledChart max{chart, "one", false}, sum{chart, "all", true};
    const struct {
        std::vector<TitledChart> charts;
        std::string heading;
    } cases[] = {
        {{max}, "'maximum bandwidth (MB/s)'"},
        {{sum}, "'total bandwidth (MB/s)'"},
        {{max, max}, "'maximum bandwidth (MB/s) over working set and stride'"},
        {{sum, sum}, "'total bandwidth (MB/s) over working set and stride'"},
        {{max, sum}, "'maximum and total bandwidth (MB/s) over working set and stride'"},
    };
    for (const auto &c : cases) {
        const Plot p = c.charts.size() == 1 ? surface_picture(c.charts[0], {}, {800, 600})
                                            : panels_picture(c.charts, {}, {800, 600});
        EXPECT_THAT(p.script, HasSubstr(c.heading));
        // Every heading of the picture is true of each of its tables.
        if (c.heading.find("maximum") == std::string::npos) {
            EXPECT_THAT(p.script, Not(HasSubstr("maximum")));
        }
        if (c.heading.find("total") == std::string::npos) {
            EXPECT_THAT(p.script, Not(HasSubstr("total")));
        }
    }
}

TEST(FitTable, TheTableAndItsSummaryAreRead) {
    const std::string text =
        "some line before\n"
        "Cnt\t0\t300\t1000\t650\n"
        "Cycs.\t\t1540.00\t5040.00\t3990.00\n"
        "Interp.\t40.00\t1540.00\t5040.00\t3290.00\n"
        "elemcost\t5.00\tovhd\t40.00\tavgerr\t0.070\tmaxerr\t0.213\n";
    const FitReading r = parse_fit_table(text);
    ASSERT_EQ(r.error, "");
    EXPECT_THAT(r.table.counts, ElementsAre(300, 1000, 650));
    EXPECT_THAT(r.table.cycles, ElementsAre(1540, 5040, 3990));
    EXPECT_THAT(r.table.fitted, ElementsAre(1540, 5040, 3290));
    EXPECT_EQ(r.table.intercept, 40);
    EXPECT_EQ(r.table.slope, 5);
    EXPECT_EQ(r.table.slope_text, "5.00");
    EXPECT_EQ(r.table.overhead_text, "40.00");
    EXPECT_EQ(r.table.avgerr_text, "0.070");
    EXPECT_EQ(r.table.maxerr_text, "0.213");
}

TEST(FitTable, WithoutTheSummaryTheSlopeComesFromTheFittedLine) {
    const FitReading r = parse_fit_table(
        "Cnt\t0\t100\t200\nCycs.\t\t310.00\t600.00\nInterp.\t10.00\t310.00\t610.00\n");
    ASSERT_EQ(r.error, "");
    EXPECT_DOUBLE_EQ(r.table.slope, 3.0);
    EXPECT_EQ(r.table.slope_text, "");
}

TEST(FitTable, WhatIsNotATableIsRefusedWithTheReason) {
    const char *none =
        "no cycles-per-element table (lines \"Cnt\", \"Cycs.\" and \"Interp.\", as "
        "find_elemcost_full prints them at verbosity 2)";
    const struct {
        std::string text, error;
    } cases[] = {
        {"", none},
        {"elemcost\t5.00\tovhd\t40.00\tavgerr\t0.000\tmaxerr\t0.000\n", none},
        {"Cnt\t0\t1\nCycs.\t\t2.00\n", none},
        // find_elemcost_full with zero samples
        {"Cnt\t0\nCycs.\t\nInterp.\tnan\n", "the table at line 1 has no samples"},
        {"x\nCnt\t0\t1\t2\nCycs.\t\t2.00\nInterp.\t1.00\t2.00\t3.00\n",
         "the table at line 2 has 2 counts but 1 cycles and 2 fitted values"},
        {"Cnt\t0\t1\nCycs.\t\tfast\nInterp.\t1.00\t2.00\n",
         "the table at line 1: \"fast\" is not a number"},
        {"Cnt\t1\t1\nCycs.\t\t2.00\nInterp.\t1.00\t2.00\n",
         "line 1: the table does not begin with the column for count 0"},
        {"Cnt\t0" + repeated("\t1", largest_samples + 1) + "\nCycs.\t\nInterp.\t1.00\n",
         "the table at line 1 has more than 100000 samples"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_fit_table(c.text).error, c.error);
    }
}

TEST(Caches, SizesAreNamedInTheLargestWholeUnit) {
    EXPECT_EQ(size_text(49152), "48 K");
    EXPECT_EQ(size_text(1048576), "1 M");
    EXPECT_EQ(size_text(532676608), "508 M");
    EXPECT_EQ(size_text(1536 * 1024), "1536 K");
    EXPECT_EQ(size_text(100), "100 B");
}

TEST(Gnuplot, TextIsQuotedSoThatNothingInItIsInterpreted) {
    EXPECT_EQ(gnuplot_quoted("Load sum"), "'Load sum'");
    EXPECT_EQ(gnuplot_quoted("it's"), "'it''s'");
    EXPECT_EQ(gnuplot_quoted("`rm -rf x` @macro \\n"), "'`rm -rf x` @macro \\n'");
    EXPECT_EQ(gnuplot_quoted("a\nb\x7f"), "'a?b?'");
}

constexpr std::int64_t K = 1024, M = 1024 * K;

Chart fixture(const char *name) {
    const ChartReading r = parse_chart(support::read_file(
        support::source_path(std::string("tests/tools/tideplot/fixtures/") + name)));
    EXPECT_EQ(r.error, "");
    return r.chart;
}

// A one-row table of stride 1 over working sets from 1 K doubling, with the given cells.
Chart stride_one(const char *test, const std::vector<double> &cells) {
    std::vector<long long> bytes;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        bytes.push_back(1024LL << k);
    }
    const ChartReading r = parse_chart(result_file(test, bytes, {{1, cells}}));
    EXPECT_EQ(r.error, "");
    return r.chart;
}

std::vector<std::pair<std::int64_t, std::int64_t>> step_bytes(const Chart &chart) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Step &s : measured_steps(chart)) {
        out.emplace_back(s.fast_bytes, s.slow_bytes);
    }
    return out;
}

using Steps = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(Steps, RealRunsOfTwoMachinesStepWhereTheirLevelsEnd) {
    const struct {
        const char *file;
        Steps steps;
    } cases[] = {
        // tidewell -m 9 -c 2 -n 24 -s 4 on a machine whose sysconf says L1d 48 K, L2 1 M
        // and L3 508 M. The load sum: 333 GB/s up to 32 K, 170 GB/s to 256 K, falling over
        // 512 K and 1 M to 80 GB/s from 2 M, then to 27 GB/s from 32 M.
        {"chart.m0.p1.max", {{32 * K, 64 * K}, {512 * K, 1 * M}, {16 * M, 32 * M}}},
        // The copy test's columns are each of two arrays: its steps are real working sets.
        // Past 4 M (real) it slides by a fifth per column to the end, with no level to step
        // to, and its last cell (4.7 GB/s after 12 GB/s) stands alone: neither is a step.
        {"chart.m2.p1.max", {{32 * K, 64 * K}, {1 * M, 2 * M}}},
        // The same run on a guest whose kernel says L1d 32 K, L2 512 K and L3 16 M shared by
        // both its processors: 125 GB/s to 16 K, 84 GB/s to 256 K, 41 GB/s from 1 M to 4 M,
        // 8.4 GB/s at 16 and 32 M, and 5.4 GB/s at 64 and 128 M (page walks that no longer
        // hit their own caches).
        {"second-machine/chart.m0.p1.max",
         {{16 * K, 32 * K}, {512 * K, 1 * M}, {8 * M, 16 * M}, {32 * M, 64 * M}}},
        // Its copy test slopes from 16 M on (6.5, 5.8, 5.7, 4.1, 3.9 GB/s): the last fall is a
        // column of that slope, not a step between two levels.
        {"second-machine/chart.m2.p1.max", {{32 * K, 64 * K}, {256 * K, 512 * K}, {8 * M, 16 * M}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(step_bytes(fixture(c.file)), c.steps);
    }
    // The copy test finds its first boundary one column earlier than the load sum.
    const Chart copy = fixture("chart.m2.p1.max");
    EXPECT_EQ(copy.sizes[measured_steps(copy)[0].last_fast].bytes, 16 * K);
}

// Reproducible noise of up to `spread` either way, a different sequence for each seed.
std::vector<double> with_noise(std::vector<double> cells, double spread, unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (double &v : cells) {
        state = state * 1664525u + 1013904223u;
        v *= 1 + spread * (2.0 * (state >> 8) / double(1u << 24) - 1);
    }
    return cells;
}

// `columns` cells falling by `fall` per column from 1000.
std::vector<double> sliding(int columns, double fall) {
    std::vector<double> cells;
    for (int k = 0; k < columns; ++k) {
        cells.push_back(1000 * std::pow(1 - fall, k));
    }
    return cells;
}

// Levels of `width` columns each.
std::vector<double> levels(const std::vector<double> &speeds, int width) {
    std::vector<double> cells;
    for (const double v : speeds) {
        cells.insert(cells.end(), width, v);
    }
    return cells;
}

TEST(Steps, AStepIsAFallBetweenTwoFlatStretches) {
    const struct {
        const char *name;
        std::vector<double> cells;  // 1 K, 2 K, 4 K, ...
        Steps steps;
    } cases[] = {
        {"two levels", {300, 310, 305, 300, 150, 155, 150, 148}, {{8 * K, 16 * K}}},
        {"a low cell on a level", {300, 310, 100, 300, 305, 300, 298, 301}, {}},
        {"a high cell on a level", {150, 148, 151, 400, 150, 152, 149, 150}, {}},
        {"a low cell just before the step",
         {300, 310, 305, 300, 301, 100, 150, 151, 150},
         {{16 * K, 32 * K}}},
        // The step stays where the cells fall, however a low cell two columns before it
        // smooths its neighbour.
        {"a low cell two columns before the step",
         {300, 300, 300, 300, 200, 300, 150, 150, 150},
         {{32 * K, 64 * K}}},
        {"a high cell on the level after the step",
         {300, 310, 305, 300, 150, 150, 320, 150},
         {{8 * K, 16 * K}}},
        // A fall spread over columns is one step, where it passes halfway between the levels.
        {"a step over two columns", {300, 300, 300, 200, 100, 100, 100}, {{8 * K, 16 * K}}},
        {"a fall of 30 % over two columns",
         {300, 302, 298, 300, 255, 210, 211, 209, 210},
         {{16 * K, 32 * K}}},
        {"a fall over four columns",
         {400, 400, 400, 300, 200, 140, 100, 100, 100},
         {{16 * K, 32 * K}}},
        {"a fall over five columns is a slope",
         {400, 400, 400, 300, 220, 160, 120, 100, 80, 80, 80},
         {}},
        {"three levels",
         {400, 410, 405, 200, 205, 198, 60, 61, 59},
         {{4 * K, 8 * K}, {32 * K, 64 * K}}},
        // The ends of a table are never smoothed: one odd cell there stands alone.
        {"a low first cell", {90, 300, 305, 300, 150, 152, 150}, {{8 * K, 16 * K}}},
        {"a high first cell", {900, 300, 305, 300, 300, 298, 301}, {}},
        {"a low last cell", {300, 305, 300, 150, 152, 150, 149, 40}, {{4 * K, 8 * K}}},
        {"a high last cell", {300, 305, 300, 150, 152, 150, 149, 600}, {{4 * K, 8 * K}}},
        {"a slow ramp is no step", {100, 95, 90, 85, 80, 76, 72, 68, 65}, {}},
        {"a smooth fall of 10 % per column", sliding(14, 0.10), {}},
        {"a smooth fall of 22 % per column", sliding(14, 0.22), {}},
        {"a smooth fall of 25 % per column", sliding(14, 0.25), {}},
        {"a smooth fall after a level", {500, 505, 500, 498, 390, 304, 237, 185, 144, 112}, {}},
        {"a rise is no step", {50, 100, 200, 300, 300, 300}, {}},
        {"a cell that was not measured", {300, 300, 0, 300, 150, 150, 150}, {{8 * K, 16 * K}}},
        {"one column", {300}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_bytes(stride_one("Load sum   ", c.cells)), c.steps);
    }
}

TEST(Steps, NoiseOfAFewPercentNeitherMakesNorHidesAStep) {
    const std::vector<double> three = levels({400, 200, 60}, 6);  // 1 K to 128 K
    const Steps three_steps = {{32 * K, 64 * K}, {2 * M, 4 * M}};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const double spread : {0.05, 0.08, 0.10}) {
            EXPECT_EQ(step_bytes(stride_one("Load sum   ", with_noise(three, spread, seed))),
                      three_steps)
                << spread;
        }
        // The same with an odd cell at either end.
        std::vector<double> odd = with_noise(three, 0.05, seed);
        odd.front() *= seed % 2 == 0 ? 0.3 : 3;
        odd.back() *= seed % 3 == 0 ? 0.5 : 2;
        EXPECT_EQ(step_bytes(stride_one("Load sum   ", odd)), three_steps);
        for (const double fall : {0.22, 0.25}) {
            EXPECT_EQ(
                step_bytes(stride_one("Load sum   ", with_noise(sliding(16, fall), 0.05, seed))),
                Steps{})
                << fall;
        }
    }
}

TEST(Steps, ASlideWithNoiseHasNoStepInEitherDirection) {
    // Falls of 8 to 15 % per column with a few percent of noise break into short flat
    // stretches that fall from one to the next by a fifth, as a step does; a line fits them.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        for (const double fall : {0.08, 0.10, 0.12, 0.15}) {
            for (const double spread : {0.03, 0.05}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", fall " + std::to_string(fall) +
                             ", noise " + std::to_string(spread));
                const std::vector<double> speeds = with_noise(sliding(16, fall), spread, seed);
                EXPECT_EQ(step_bytes(stride_one("Load sum   ", speeds)), Steps{});
                // Latency rises where bandwidth falls: nanoseconds per load as the inverse.
                std::vector<double> nanoseconds;
                for (const double v : speeds) {
                    nanoseconds.push_back(1000 / v);
                }
                EXPECT_EQ(step_bytes(stride_one("Random lat ", nanoseconds)), Steps{});
            }
        }
    }
}

TEST(Steps, LatencyStepsWhereItRisesAndTheCopyTestsWalkTwoArrays) {
    const std::vector<double> bandwidth = {300, 305, 300, 150, 152, 150};
    const std::vector<double> latency = {1.5, 1.5, 1.6, 5.0, 5.1, 5.0};
    const struct {
        const char *label;
        std::vector<double> cells;
        Steps steps;
    } cases[] = {
        {"Load sum   ", bandwidth, {{4 * K, 8 * K}}},
        {"Const store", bandwidth, {{4 * K, 8 * K}}},
        {"Load copy  ", bandwidth, {{8 * K, 16 * K}}},
        {"Copy store ", bandwidth, {{8 * K, 16 * K}}},
        {"Random lat ", latency, {{4 * K, 8 * K}}},
        {"Paged lat  ", latency, {{4 * K, 8 * K}}},
        {"Stride lat ", latency, {{4 * K, 8 * K}}},
        // Nanoseconds are best where smallest: a fall of latency is no step.
        {"Random lat ", bandwidth, {}},
        {"Load sum   ", latency, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(step_bytes(stride_one(c.label, c.cells)), c.steps);
    }
}

TEST(Steps, TheLevelsAreReadFromTheLineThatShowsThem) {
    const std::vector<long long> bytes = {1024, 2048, 4096, 8192, 16384, 32768};
    const std::vector<double> flat = {9, 9, 9, 9, 9, 9}, steps = {300, 305, 300, 150, 152, 150};
    const std::vector<double> rises = {1.5, 1.5, 1.6, 5.0, 5.1, 5.0};
    // Bandwidth at stride 1, wherever that line is.
    Chart c =
        parse_chart(result_file("Load sum   ", bytes, {{2, flat}, {1, steps}, {4, flat}})).chart;
    EXPECT_EQ(level_row(c).stride, 1);
    EXPECT_EQ(step_bytes(c), (Steps{{4 * K, 8 * K}}));
    // Latency at one load per 64-byte line: stride 1 loads the same line eight times.
    c = parse_chart(result_file("Stride lat ", bytes, {{1, flat}, {16, flat}, {8, rises}})).chart;
    EXPECT_EQ(level_row(c).stride, 8);
    EXPECT_EQ(step_bytes(c), (Steps{{4 * K, 8 * K}}));
    c = parse_chart(result_file("Stride lat ", bytes, {{1, flat}, {32, rises}, {16, flat}})).chart;
    EXPECT_EQ(level_row(c).stride, 16);
    // The line the file's note names: 128 bytes are 16 elements.
    const std::string three =
        result_file("Stride lat ", bytes, {{8, flat}, {16, rises}, {1, flat}});
    c = parse_chart("# line 128 bytes\n" + three).chart;
    EXPECT_EQ(level_row(c).stride, 16);
    EXPECT_EQ(step_bytes(c), (Steps{{4 * K, 8 * K}}));
    c = parse_chart("# line 128 bytes and more\n" + three).chart;  // not the note
    EXPECT_EQ(level_row(c).stride, 8);
    // The note as tidewell writes it, last of a latency file's notes.
    std::array<char, 64> note{};
    std::snprintf(note.data(), note.size(), tidewell::line_note, 128L);
    c = parse_chart(
            "# tidewell latency: nanoseconds per load, one value per cell\n# seed 7\n"
            "# pages 4K\n# pinned no\n# " +
            std::string(note.data()) + "\n" + three)
            .chart;
    EXPECT_EQ(c.notes.size(), 5u);
    EXPECT_EQ(level_row(c).stride, 16);
    EXPECT_EQ(chart_title(c, "chart.m6.p1.lat"), "Stride lat, 1 process, pages 4K");
    // Without the line it wants, the first.
    c = parse_chart(result_file("Load sum   ", bytes, {{2, steps}, {4, flat}})).chart;
    EXPECT_EQ(level_row(c).stride, 2);
}

TEST(Steps, AReportedLevelLiesAfterTheLargestColumnThatFitsInIt) {
    const Chart load = stride_one("Load sum   ", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const Chart copy = stride_one("Copy store ", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const struct {
        const Chart *chart;
        std::int64_t level;
        Placement::Where where;
        std::int64_t fits;
    } cases[] = {
        {&load, 48 * K, Placement::Where::between, 32 * K},
        {&copy, 48 * K, Placement::Where::between, 16 * K},  // two arrays of 16 K fit
        {&load, 1 * M, Placement::Where::between, 1 * M},    // a level of a column's size
        {&copy, 1 * M, Placement::Where::between, 512 * K},
        {&load, 512, Placement::Where::below, 0},
        {&copy, 1 * K, Placement::Where::below, 0},
        {&load, 2 * M, Placement::Where::beyond, 0},
        {&copy, 4 * M, Placement::Where::beyond, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chart->test + " " + size_text(c.level));
        const Placement p = place_level(*c.chart, c.level);
        ASSERT_EQ(p.where, c.where);
        if (p.where == Placement::Where::between) {
            EXPECT_EQ(c.chart->sizes[p.fits].bytes, c.fits);
            EXPECT_EQ(c.chart->sizes[p.next].bytes, 2 * c.fits);
        }
    }
}

// The labels a script sets, as "text at x".
std::vector<std::string> marks_in(const std::string &script) {
    std::vector<std::string> out;
    for (const std::string &line : support::lines(script)) {
        const auto quote = line.find('\'');
        const auto at = line.find(" at first ");
        if (line.rfind("set label ", 0) == 0 && quote != std::string::npos &&
            at != std::string::npos) {
            const auto end = line.find('\'', quote + 1);
            const std::string text = line.substr(quote + 1, end - quote - 1);
            out.push_back(text + " at " + line.substr(at + 10, line.find(',', at) - at - 10));
        }
    }
    return out;
}

TEST(Pictures, MarksNameTheKernelsLevelsAndTheMeasuredStepsBetweenColumns) {
    // A machine whose sysconf says L3 508 M where the kernel says 8 M, and whose table
    // steps down at 32 K | 64 K and 4 M | 8 M (columns 1 K = 2^10 to 32 M = 2^25).
    support::TempDir dir;
    for (const auto &[index, level, size] :
         {std::tuple{"0", "1", "48K"}, std::tuple{"1", "2", "1024K"},
          std::tuple{"2", "3", "8192K"}}) {
        const std::string d = std::string("cache/index") + index;
        ASSERT_EQ(support::run({"mkdir", "-p", dir.file(d)}).status, 0);
        dir.write(d + "/level", std::string(level) + "\n");
        dir.write(d + "/type", "Unified\n");
        dir.write(d + "/size", std::string(size) + "\n");
    }
    namespace platform = groundwork::platform;
    const auto sysconf = [](int name) -> long {
        return name == _SC_LEVEL2_CACHE_SIZE ? 2 * M : name == _SC_LEVEL3_CACHE_SIZE ? 508 * M : 0;
    };
    const std::vector<Cache> caches = platform::cache_facts::read(dir.path(), sysconf).believed;
    std::vector<double> cells;
    for (int k = 0; k < 16; ++k) {
        cells.push_back(k <= 5 ? 300 : k <= 12 ? 150 : 40);
    }
    const Chart load = stride_one("Load sum   ", cells);
    const Chart copy = stride_one("Copy store ", cells);
    EXPECT_THAT(marks_in(surface_picture({load, "load"}, caches, {800, 600}).script),
                ElementsAre("reported L1d 48 K at 15.5", "reported L2 1 M at 20.5",
                            "reported L3 8 M at 23.5", "measured step 32 K | 64 K at 15.5",
                            "measured step 4 M | 8 M at 22.5",
                            // the heat map beside the surface repeats them
                            "reported L1d 48 K at 15.5", "reported L2 1 M at 20.5",
                            "reported L3 8 M at 23.5", "measured step 32 K | 64 K at 15.5",
                            "measured step 4 M | 8 M at 22.5"));
    // The copy test: each reported level one column earlier, steps in real working sets.
    EXPECT_THAT(marks_in(panels_picture({{copy, "copy"}}, caches, {800, 600}).script),
                ElementsAre("reported L1d 48 K at 14.5", "reported L2 1 M at 19.5",
                            "reported L3 8 M at 22.5", "measured step 64 K | 128 K at 15.5",
                            "measured step 8 M | 16 M at 22.5"));
    // --levels says the same marks in the same words, one picture at a time.
    EXPECT_THAT(picture_marks({{load, "load"}}, caches, false),
                ElementsAre("reported L1d 48 K", "reported L2 1 M", "reported L3 8 M",
                            "measured step 32 K | 64 K", "measured step 4 M | 8 M"));
    EXPECT_THAT(picture_marks({{load, "load"}, {copy, "copy"}}, caches, false),
                Contains("copy: measured step 8 M | 16 M"));
    EXPECT_THAT(picture_marks({{load, "load"}, {copy, "copy"}}, caches, true),
                Contains("measured step 8 M | 16 M (2 arrays)"));
    // A level the table does not reach is said under the axis.
    const std::string small =
        panels_picture({{stride_one("Load sum   ", {300, 300, 100}), "s"}}, caches, {800, 600})
            .script;
    EXPECT_THAT(small, HasSubstr("'reported L1d 48 K, L2 1 M and L3 8 M lie beyond the largest "
                                 "working set.'"));
    const std::string large = panels_picture({{stride_one("Load sum   ", {300, 300, 100}), "s"}},
                                             {{1, "L1d", 512}, {2, "L2", 1 * M}}, {800, 600})
                                  .script;
    EXPECT_THAT(large, HasSubstr("'reported L1d 512 B lies below the smallest working set; "
                                 "reported L2 1 M lies beyond the largest working set.'"));
    EXPECT_THAT(picture_marks({{stride_one("Load sum   ", {300, 300, 100}), "s"}},
                              {{1, "L1d", 512}, {2, "L2", 1 * M}}, false),
                ElementsAre("reported L1d 512 B lies below the smallest working set; reported L2 "
                            "1 M lies beyond the largest working set."));
}

}  // namespace

namespace {

TEST(ResultFile, NotesBeforeTheLabelsAreKeptAndTheLabelNamesTheTest) {
    const ChartReading r = parse_chart(
        "# tidewell latency: nanoseconds per load\n# pages 2M\n"
        "Random lat    0.5 K     1 K\n       8       1.50    1.52\n");
    ASSERT_EQ(r.error, "");
    EXPECT_THAT(r.chart.notes, ElementsAre("tidewell latency: nanoseconds per load", "pages 2M"));
    EXPECT_EQ(r.chart.test, "Random lat");
    EXPECT_EQ(chart_title(r.chart, "run/chart.m4.p1.lat"), "Random lat, 1 process, pages 2M");
    // A loaded latency run is one chase and its loaders, as the note counts them.
    EXPECT_EQ(chart_title(r.chart, "chart.m4.p3.lat"),
              "Random lat, one chase, 2 loaders, pages 2M");
    const Chart loaded =
        parse_chart(
            "# loaders 1, load sum over 64 MiB each, 9000.00 MB/s in total (mean of 2 "
            "repetitions)\nPaged lat     0.5 K\n       8       1.50\n")
            .chart;
    EXPECT_EQ(chart_title(loaded, "chart.m5.p2.lat"), "Paged lat, one chase, 1 loader");
    // A note after the labels is no note.
    EXPECT_EQ(parse_chart("Load sum      0.5 K\n# pages 2M\n       1       1.00\n").error,
              "line 2: a stride line begins with a whole number, not \"#\"");
    const struct {
        const char *label;
        int arrays;
        Measure measure;
    } kinds[] = {
        {"Load sum", 1, Measure::bandwidth},  {"Const store", 1, Measure::bandwidth},
        {"Load copy", 2, Measure::bandwidth}, {"Copy store", 2, Measure::bandwidth},
        {"Random lat", 1, Measure::latency},  {"Paged lat", 1, Measure::latency},
        {"Stride lat", 1, Measure::latency},  {"Something else", 1, Measure::bandwidth},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(test_kind(k.label).arrays, k.arrays);
        EXPECT_EQ(test_kind(k.label).measure, k.measure);
    }
}

TEST(ResultFile, LatencyCsvSaysNanoseconds) {
    const ChartReading r = parse_chart(
        "# seed 7\nStride lat      1 M     2 M\n       8      15.30  152.40\n      64      16.00  "
        "188.20\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(chart_csv(r.chart),
              "bytes,stride,ns\n"
              "1048576,8,15.30\n"
              "2097152,8,152.40\n"
              "1048576,64,16.00\n"
              "2097152,64,188.20\n");
}

TEST(Steps, LatencyTablesStepWhereTheirLoadsLeaveALevel) {
    const struct {
        const char *file;
        Steps steps;
    } cases[] = {
        // With 4 KiB pages the latency slopes within L2 (4.1 to 8.9 ns): only the cliff into
        // it and the rise into memory are steps.
        {"latency/small-pages/chart.m4.p1.lat", {{32 * K, 64 * K}, {4 * M, 8 * M}}},
        {"latency/huge-pages/chart.m4.p1.lat",
         {{32 * K, 64 * K}, {512 * K, 1 * M}, {4 * M, 8 * M}}},
        {"latency/small-pages/chart.m5.p1.lat",
         {{32 * K, 64 * K}, {512 * K, 1 * M}, {4 * M, 8 * M}}},
        // One load per line (stride 8) shows the levels; stride 1 hits the line it just read.
        {"latency/small-pages/chart.m6.p1.lat",
         {{32 * K, 64 * K}, {512 * K, 1 * M}, {4 * M, 8 * M}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(step_bytes(fixture(c.file)), c.steps);
    }
}

TEST(Pictures, LatencyIsDrawnAsLinesOfEveryStrideOnLogarithmicAxes) {
    const std::vector<Cache> caches = {{1, "L1d", 32 * K}, {2, "L2", 512 * K}};
    const Chart stride = fixture("latency/small-pages/chart.m6.p1.lat");
    const Plot p = lines_picture({{stride, "s"}}, caches, {800, 600});
    EXPECT_THAT(p.script, HasSubstr("set logscale y\n"));
    EXPECT_THAT(p.script, HasSubstr("set ylabel 'nanoseconds per load'\n"));
    EXPECT_THAT(p.script, HasSubstr("set ytics (2, 5, 10, 20, 50, 100)\n"));
    // Strides in bytes (tidewell counts elements of 8), each line in a style of its own.
    EXPECT_THAT(p.script, HasSubstr("title 's, stride 8 bytes', 'line2.dat' using 1:2 with "
                                    "linespoints lw 2 ps 0.8 lc rgb '#d62728' dt 1 pt 5 title "
                                    "'s, stride 64 bytes', 'line3.dat'"));
    ASSERT_EQ(p.data.size(), 3u);
    EXPECT_EQ(support::lines(p.data[1].second)[0], "9 1.5");  // 0.5 K at 2^9 bytes
    EXPECT_THAT(
        marks_in(p.script),
        ElementsAre("reported L1d 32 K at 15.5", "reported L2 512 K at 19.5",
                    "measured step 32 K | 64 K at 15.5", "measured step 512 K | 1 M at 19.5",
                    "measured step 4 M | 8 M at 22.5"));
    // A latency of 0.00 was not measured: no point on a logarithmic axis.
    const Chart gap =
        parse_chart("Random lat      1 M     2 M\n       8       0.00  152.40\n").chart;
    EXPECT_EQ(lines_picture({{gap, "g"}}, caches, {800, 600}).data[0].second, "20 NaN\n21 152.4\n");
    // Latencies within one level span less than a factor of 2.5: finer steps than 1-2-5, so
    // that the axis still carries three figures or more.
    const std::vector<std::pair<std::string, std::string>> narrow = {
        {"1.30  3.40", "set ytics (1.5, 2, 3)\n"},
        {"1.30  1.90", "set ytics (1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9)\n"},
        {"1.30  1.50", "set ytics (1.3, 1.4, 1.5)\n"},
    };
    for (const auto &[cells, tics] : narrow) {
        SCOPED_TRACE(cells);
        const Chart c = parse_chart("Random lat      1 M     2 M\n       8  " + cells + "\n").chart;
        EXPECT_THAT(lines_picture({{c, "n"}}, caches, {800, 600}).script, HasSubstr(tics));
    }
    // Latency and bandwidth share no axis.
    const Chart load = fixture("chart.m0.p1.max");
    EXPECT_EQ(unmixable({{stride, "s"}, {stride, "t"}}), "");
    EXPECT_EQ(unmixable({{load, "l"}, {stride, "s"}}),
              "a latency table (nanoseconds per load) and a bandwidth table (MB/s) do not share a "
              "picture; draw each kind by itself");
}

TEST(Pictures, LinesOfTestsWithOneAndTwoArraysAreMarkedPerKind) {
    const std::vector<Cache> caches = {{1, "L1d", 48 * K}};
    std::vector<double> cells;
    for (int k = 0; k < 8; ++k) {
        cells.push_back(k <= 5 ? 300 : 150);
    }
    const Chart load = stride_one("Load sum   ", cells), copy = stride_one("Copy store ", cells);
    const Chart other_copy = stride_one("Load copy  ", {300, 300, 300, 300, 300, 300, 300, 300});
    // Copy first, load second: each kind's marks at its own columns, each saying its kind.
    EXPECT_THAT(marks_in(lines_picture({{copy, "c"}, {load, "l"}}, caches, {800, 600}).script),
                ElementsAre("reported L1d 48 K (2 arrays) at 14.5",
                            "measured step 64 K | 128 K (2 arrays) at 15.5",
                            "reported L1d 48 K (1 array) at 15.5",
                            "measured step 32 K | 64 K (1 array) at 15.5"));
    // One kind: as for one table, and a step only where every line of the kind has it.
    const std::string load_script = lines_picture({{load, "l"}}, caches, {800, 600}).script;
    EXPECT_THAT(marks_in(load_script),
                ElementsAre("reported L1d 48 K at 15.5", "measured step 32 K | 64 K at 15.5"));
    // Bandwidth on a linear axis of MB/s.
    EXPECT_THAT(load_script, HasSubstr("' font 'sans,14'\nset ylabel 'MB/s'\nset format y "));
    EXPECT_THAT(load_script, Not(HasSubstr("set logscale y")));
    EXPECT_THAT(
        marks_in(lines_picture({{copy, "c"}, {other_copy, "o"}}, caches, {800, 600}).script),
        ElementsAre("reported L1d 48 K at 14.5"));
}

}  // namespace

namespace {

TEST(Pictures, EveryLineHasAStyleOfItsOwnAndTextFromAFileIsBounded) {
    // tidewell -m 6 writes 18 strides; a note may be any length.
    std::vector<std::pair<int, std::vector<double>>> rows;
    for (int stride = 1; stride <= 18; ++stride) {
        rows.push_back({stride, {1.5, 1.6, 4.0}});
    }
    const std::string table = result_file("Stride lat ", {1024, 2048, 4096}, rows);
    const Chart chart = parse_chart("# pages " + std::string(3000, 'x') + "\n" + table).chart;
    const std::string title = chart_title(chart, "chart.m6.p1.lat");
    const Plot p = lines_picture({{chart, title}}, {}, {800, 600});
    std::vector<std::string> styles, names;
    for (std::size_t at = p.script.find("linespoints "); at != std::string::npos;
         at = p.script.find("linespoints ", at + 1)) {
        const std::size_t name = p.script.find(" title '", at);
        styles.push_back(p.script.substr(at, name - at));
        names.push_back(p.script.substr(name + 8, p.script.find('\'', name + 8) - name - 8));
    }
    ASSERT_EQ(styles.size(), 18u);
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(std::unique(styles.begin(), styles.end()), styles.end());
    // The file's text is cut, the stride is not.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string stride = ", stride " + std::to_string(8 * (k + 1)) + " bytes";
        EXPECT_EQ(names[k],
                  "Stride lat, 1 process, pages " + std::string(16, 'x') + "\u2026" + stride);
    }
    // A short text is drawn whole.
    EXPECT_THAT(lines_picture({{chart, "s"}}, {}, {800, 600}).script,
                HasSubstr("title 's, stride 144 bytes'"));
}

}  // namespace

namespace {

// Three processors of a mask that skips one, as tidewell -m 7 writes them.
const char *const c2c_table =
    "# a cell: nanoseconds from a store to a cache line on the row's processor\n"
    "Hand-over         0       1       3\n"
    "       0       0.00   41.20   88.75\n"
    "       1      40.95    0.00   87.30\n"
    "       3      89.80   90.35    0.00\n";

TEST(CoreToCore, TheTableIsReadAsProcessorsByProcessorsAndItsCsvLeavesOutTheDiagonal) {
    const ChartReading r = parse_chart(c2c_table);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.chart.kind.measure, Measure::handover);
    EXPECT_EQ(r.chart.test, "Hand-over");
    EXPECT_THAT(r.chart.processors, ElementsAre(0, 1, 3));
    ASSERT_EQ(r.chart.rows.size(), 3u);
    EXPECT_EQ(r.chart.rows[2].stride, 3);
    EXPECT_THAT(r.chart.rows[2].text, ElementsAre("89.80", "90.35", "0.00"));
    EXPECT_EQ(chart_csv(r.chart),
              "from,to,ns\n"
              "0,1,41.20\n0,3,88.75\n"
              "1,0,40.95\n1,3,87.30\n"
              "3,0,89.80\n3,1,90.35\n");
    EXPECT_EQ(chart_title(r.chart, "runs/chart.m7.p3.c2c"), "Hand-over, 3 processors");
}

// A machine of more processors than a run has processes: tidewell names the file by its
// count all the same ('0' + 32 is 'P'), and the title counts them.
TEST(CoreToCore, TheTitleCountsTheProcessorsOfALargeMachine) {
    constexpr int processors = 32;
    std::string text = "Hand-over  ";
    for (int k = 0; k < processors; ++k) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%8d", k);
        text += cell;
    }
    text += "\n";
    for (int from = 0; from < processors; ++from) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%8d   ", from);
        text += cell;
        for (int to = 0; to < processors; ++to) {
            std::snprintf(cell, sizeof cell, "%8.2f", from == to ? 0.0 : 40.0 + to);
            text += cell;
        }
        text += "\n";
    }
    const ChartReading r = parse_chart(text);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(chart_title(r.chart, "runs/chart.m7.pP.c2c"), "Hand-over, 32 processors");
}

TEST(CoreToCore, ATableThatIsNotSquareIsRefused) {
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"Hand-over         0       1\n       0       0.00   41.20\n",
         "a core-to-core table has a line for each of its 2 processors, not 1"},
        {"Hand-over         0       1\n       0       0.00\n       1      40.95    0.00\n",
         "line 2 has 1 cells for 2 processors"},
        // A row of another processor than the header's in its place would put the
        // diagonal's 0.00 among the pairs and a measured pair on the diagonal.
        {"Hand-over         0       1\n       1       0.00   41.20\n       0      40.95    0.00\n",
         "line 2 is the line of processor 1, where the header's processor 0 is due"},
        {"Hand-over         0       1       3\n       0       0.00   41.20   88.75\n"
         "       1      40.95    0.00   87.30\n       2      89.80   90.35    0.00\n",
         "line 4 is the line of processor 2, where the header's processor 3 is due"},
        {"Hand-over         0       0\n       0       0.00   41.20\n       0      40.95    0.00\n",
         "line 1 names processor 0 twice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_chart(c.text).error, c.error);
    }
}

// The heat map: the processors on both axes by their numbers, "from" and "to" named, the
// figures printed in the cells, the diagonal blank.
TEST(CoreToCore, TheHeatMapNamesBothAxesAndPrintsTheFigures) {
    const ChartReading r = parse_chart(c2c_table);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(undrawable(r.chart), "");
    const Plot p = heat_map_picture({r.chart, "Hand-over, 3 processors"}, {700, 700});
    EXPECT_THAT(p.script, HasSubstr("set xtics ('0' 0, '1' 1, '3' 2)"));
    EXPECT_THAT(p.script, HasSubstr("set ytics ('0' 0, '1' 1, '3' 2)"));
    EXPECT_THAT(p.script, HasSubstr("set xlabel 'to processor"));
    EXPECT_THAT(p.script, HasSubstr("set ylabel 'from processor"));
    EXPECT_THAT(p.script, HasSubstr("with labels"));
    // Measured cells only set the colours.
    EXPECT_THAT(p.script, HasSubstr("set cbrange [40.95:90.35]"));
    ASSERT_EQ(p.data.size(), 1u);
    EXPECT_THAT(p.data[0].second, HasSubstr("0 0 NaN -\n"));
    EXPECT_THAT(p.data[0].second, HasSubstr("2 0 88.75 88.75\n"));
    EXPECT_THAT(p.data[0].second, HasSubstr("1 2 90.35 90.35\n"));

    const ChartReading damaged = parse_chart(
        "Hand-over         0       1\n       0       0.00   -1.00\n       1      40.95    0.00\n");
    ASSERT_EQ(damaged.error, "");
    EXPECT_EQ(undrawable(damaged.chart),
              "the cell from processor 0 to processor 1 is -1.00, not a time (--csv keeps every "
              "cell)");
}

}  // namespace
