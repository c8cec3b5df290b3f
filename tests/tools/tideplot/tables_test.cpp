// The readers of tidewell's result file and of find_elemcost_full's table, the CSV, the
// cache sizes from sysfs and the quoting of text for gnuplot, in-process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "caches.h"
#include "chart.h"
#include "csv.h"
#include "fit_table.h"
#include "gnuplot.h"
#include "program.h"

namespace {

using namespace tideplot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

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
    EXPECT_THAT(r.chart.rows[0].mbps, ElementsAre(172568.06, 187912.69, 9999.99, 1234567.89));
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
    EXPECT_TRUE(std::isinf(r.chart.rows[0].mbps[0]));
    EXPECT_TRUE(std::isnan(r.chart.rows[0].mbps[1]));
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
         "not a tidewell result table: line 1 is longer than a header of 60 working-set sizes"},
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
        {{"4398046511104 M"}, {std::int64_t{1} << 62}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.labels));
        const LabelBytes r = label_bytes(c.labels);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.bytes, c.bytes);
    }
    // Past 2^62 no count of bytes holds it; 61 doublings from 8 bytes are past it as well.
    EXPECT_EQ(label_bytes({"8796093022208 M"}).error,
              "the working-set label \"8796093022208 M\" is no power of two of bytes");
    std::vector<std::string> many;
    for (int e = 3; e <= 62; ++e) {
        many.push_back(tidewell_label(std::int64_t{1} << e));
    }
    EXPECT_EQ(label_bytes(many).error, "");
    many.push_back("0.0 K");
    EXPECT_EQ(label_bytes(many).error, "line 1 names 61 working-set sizes, more than 60 doublings");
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_fit_table(c.text).error, c.error);
    }
}

TEST(Caches, SysfsDescribesDataAndUnifiedCachesByLevel) {
    support::TempDir dir;
    const struct {
        const char *index, *level, *type, *size;
    } entries[] = {{"0", "1", "Data", "48K"},
                   {"1", "1", "Instruction", "32K"},
                   {"2", "2", "Unified", "1024K"},
                   {"3", "3", "Unified", "32M"}};
    for (const auto &e : entries) {
        const std::string d = std::string("cache/index") + e.index;
        ASSERT_EQ(support::run({"mkdir", "-p", dir.file(d)}).status, 0);
        dir.write(d + "/level", std::string(e.level) + "\n");
        dir.write(d + "/type", std::string(e.type) + "\n");
        dir.write(d + "/size", std::string(e.size) + "\n");
    }
    const std::vector<Cache> caches = sysfs_caches(dir.path());
    ASSERT_EQ(caches.size(), 3u);
    EXPECT_EQ(caches[0].name, "L1d");
    EXPECT_EQ(caches[0].bytes, 48 * 1024);
    EXPECT_EQ(caches[1].name, "L2");
    EXPECT_EQ(caches[1].bytes, 1024 * 1024);
    EXPECT_EQ(caches[2].name, "L3");
    EXPECT_EQ(caches[2].bytes, 32 * 1024 * 1024);
    EXPECT_TRUE(sysfs_caches(dir.path() + "/nothing").empty());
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

}  // namespace
