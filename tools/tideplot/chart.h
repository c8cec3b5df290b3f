// A tidewell result file read back into numbers: a bandwidth table (chart.m<test>.p<N>.max,
// MB/s) or a latency table (chart.m<test>.p<N>.lat, nanoseconds per load).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_table.h"  // tidewell's

namespace tideplot {

// One working-set size as the file labels it ("0.5 K", "64 K", "8 M") and in bytes.
struct WorkingSet {
    std::string label;
    std::int64_t bytes = 0;
};

// One stride line. `text` keeps every cell as written ("43490.15", "-3.00", "inf"),
// so that a copy of the table can repeat the file's figures exactly; `cells` holds the
// same cells as numbers (MB/s, or nanoseconds per load in a latency table).
struct StrideRow {
    long stride = 0;
    std::vector<std::string> text;
    std::vector<double> cells;
};

// What a test's cells measure, as tidewell's table of tests says. Bandwidth (MB/s) is best
// where largest; latency (nanoseconds per load) where smallest.
using Measure = tidewell::Result;

// A test as tidewell's table of tests knows it: its label in the file (trimmed), how many
// arrays of the labelled size it walks at once, and what it measures.
struct TestKind {
    const char *label;
    int arrays;
    Measure measure;
};

// The kind of the test a label names; a label no test has is read as a one-array bandwidth
// table, as a table of an older tidewell would be.
TestKind test_kind(std::string_view label);

struct Chart {
    std::string test;  // the label that starts line 1, trimmed ("Load sum")
    TestKind kind{"", 1, Measure::bandwidth};
    std::vector<std::string> notes;  // the "# " lines before the labels, without the "# "
    std::vector<WorkingSet> sizes;   // in the order of the file's columns
    std::vector<StrideRow> rows;     // in the order of the file's lines
    // A core-to-core table (.c2c) has processors where the others have working sets: the
    // columns' processors here, and each row's own processor in its `stride`. Its cells are
    // the hand-over from the row's processor to the column's.
    std::vector<int> processors;
};

// The columns of the chart's table: its working sets, or its processors.
std::size_t column_count(const Chart &chart);

// What reading a file gave: a chart, or why the text is not one (error non-empty).
struct ChartReading {
    Chart chart;
    std::string error;
};

// tidewell writes at most 18 stride lines and 23 working sets. A picture of many more takes
// gnuplot minutes to draw and says nothing; CSV costs only the reading, so it may have more.
inline constexpr std::size_t picture_rows = 64;
inline constexpr std::size_t csv_rows = 4096;
// Working sets are consecutive powers of two of bytes, from 8 to 2^61 so that twice the
// largest (the two arrays of a copy test) is still a signed 64-bit count.
inline constexpr std::size_t largest_columns = 59;

// Reads the text of a result file, refusing more than `largest_rows` stride lines. Note lines
// ("# " and text) may come before the labels, and are kept. Cells are
// "%8.2f", so from 100000 MB/s on they run into each other ("172568.06187912.69"): a cell
// ends two digits after its decimal point, not at a space.
ChartReading parse_chart(std::string_view text, std::size_t largest_rows = picture_rows);

// The bytes of each label, or why the labels are not tidewell's sizes (error non-empty).
// tidewell's working sets are powers of two that double from column to column (halve with
// -o); rounding makes some labels ambiguous ("0.1 K" is 64 or 128 bytes), and the sequence
// settles them. Where it cannot (one "0.1 K" column), the power of two nearest to the
// label's value is the one it was rounded from.
struct LabelBytes {
    std::vector<std::int64_t> bytes;
    std::string error;
};
LabelBytes label_bytes(const std::vector<std::string> &labels);

// The label tidewell prints for a working set of that many bytes, without the padding.
std::string tidewell_label(std::int64_t bytes);

// "Load sum, 2 processes": the test and, when the file keeps tidewell's name
// chart.m<test>.p<processes>.max (or .lat), the process count that the name encodes (a
// latency run of several is one chase and its loaders: "one chase, 1 loader"); then the
// page size when a note gives it ("Random lat, 1 process, pages 2M").
std::string chart_title(const Chart &chart, std::string_view path);
// The same for any result of the test labelled `test` whose notes these are.
std::string result_title(const std::string &test, Measure measure,
                         const std::vector<std::string> &notes, std::string_view path);

// Whether the file's name ends as tidewell names that kind of result: ".sum" for a table of
// totals (what all processes of a run moved together, where a table of maxima, ".max", holds
// one process's best), ".curve" for a loaded-latency curve.
bool named_as(std::string_view path, tidewell::Result kind);

}  // namespace tideplot
