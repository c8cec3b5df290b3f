// The one table of tidewell's tests: what each test is, for the tool that runs it, for
// tideplot that reads its results, and for the tests of both. A new test is a new row here
// (and, where it needs them, kernels or a chain of its own); everything that names a test,
// numbers it, labels it or picks its file reads this table.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace tidewell {

// The tests by name; the value is the test's number, its -m selector and the "m" field of its
// files' names.
enum class test : int {
    load_sum,
    const_store,
    load_copy,
    copy_store,
    random_latency,
    paged_latency,
    stride_latency,
    core_to_core,
};

// What a result file holds.
enum class Result {
    bandwidth,  // MB/s of the best of a cell's values: the largest
    latency,    // nanoseconds per load of the best of a cell's values: the smallest
    handover,   // nanoseconds of a cache line's hand-over between two processors: the smallest
    total,      // MB/s of all processes of a bandwidth test together, the best repetition's
    curve,      // a latency test's chase against loaders at levels of load: MB/s and nanoseconds
};

struct ResultKind {
    Result result;
    const char *suffix;      // of the file's name, after chart.m<test>.p<processes>
    const char *unit;        // what a cell counts, in words
    const char *csv_column;  // the cells' column in tideplot's CSV
    bool smallest_best;      // the best of a cell's values is its smallest
};

inline constexpr ResultKind result_kinds[] = {
    {Result::bandwidth, ".max", "MB/s", "mbps", false},
    {Result::latency, ".lat", "nanoseconds per load", "ns", true},
    {Result::handover, ".c2c", "nanoseconds per hand-over", "ns", true},
    {Result::total, ".sum", "MB/s", "mbps", false},
    {Result::curve, ".curve", "nanoseconds per load", "ns", true},
};

// The note of a latency result that names the cache line its test was timed by, as tidewell
// writes it (after "# ", as every note) and as tideplot reads it back: "line 64 bytes". The
// bytes are a long.
inline constexpr char line_note[] = "line %ld bytes";

// A loaded-latency curve (.curve) has no table: after its notes, a heading of the test's label
// and the two columns, then one line per level of load, in increasing order of bandwidth: the
// loaders' MB/s in total and the chase's nanoseconds per load. The note that names the working
// set the chase walked, after "# ", with tidewell's label of its size ("32 M").
inline constexpr char curve_heading[] = "%s        MB/s         ns\n";
inline constexpr char curve_line[] = "%23.2f %10.2f\n";
inline constexpr char curve_set_note[] = "working set %s";

// The stride lines of a test's table: one for each stride of the stride table that -s runs,
// or a single one for the cache line the tool believes the machine has, which the random
// and paged chains visit.
enum class Rows { strides, line };

// What a latency test chases: its chain through the working set.
enum class Chain { none, random, paged, stride };

struct Test {
    test id;
    const char *label;  // starts the result file's table, 11 characters
    Result result;
    // Bandwidth: the kernels cpy_<kernels>1, 2, 4 and 8 and the nominal-cost cpy_<kernels>opt
    // (kernels/kernel_families.h holds the same families, for the kernels' C names).
    // Empty for a latency test, which has none.
    const char *kernels;
    Chain chain;
    int arrays;  // arrays of the labelled working set it walks at once (a copy's two)
    Rows rows;
    // printf format of the console line before each repetition: the repetition, the working
    // set of one array in KiB, then the -s value (Rows::strides) or the line's bytes.
    const char *heading;
    const char *usage;  // the test in the usage text
};

// clang-format off
inline constexpr Test tests[] = {
    {test::load_sum, "Load sum   ", Result::bandwidth, "ls", Chain::none, 1, Rows::strides,
     "Load Sum (%d)    - Working Set: %.0f KByte; Strides: %d\n", "load sum test"},
    {test::const_store, "Const store", Result::bandwidth, "vs", Chain::none, 1, Rows::strides,
     "Const Store (%d) - Working Set: %.0f KByte; Strides: %d\n", "const store test"},
    {test::load_copy, "Load copy  ", Result::bandwidth, "lc", Chain::none, 2, Rows::strides,
     "Load Copy (%d)   - Working Set: 2*%.0f KByte; Strides: %d\n", "load copy test"},
    {test::copy_store, "Copy store ", Result::bandwidth, "cs", Chain::none, 2, Rows::strides,
     "Copy Store (%d)  - Working Set: 2*%.0f KByte; Strides: %d\n", "copy store test"},
    {test::random_latency, "Random lat ", Result::latency, "", Chain::random, 1, Rows::line,
     "Random Latency (%d) - Working Set: %.0f KByte; Line: %d Bytes\n", "random latency test"},
    {test::paged_latency, "Paged lat  ", Result::latency, "", Chain::paged, 1, Rows::line,
     "Paged Latency (%d)  - Working Set: %.0f KByte; Line: %d Bytes\n", "paged latency test"},
    {test::stride_latency, "Stride lat ", Result::latency, "", Chain::stride, 1,
     Rows::strides, "Stride Latency (%d) - Working Set: %.0f KByte; Strides: %d\n",
     "stride latency test"},
    // A table of processors by processors, not a sweep: its heading's fields are the
    // repetition, the processors and the samples of a pair.
    {test::core_to_core, "Hand-over  ", Result::handover, "", Chain::none, 0, Rows::line,
     "Core-to-Core Latency (%d) - Processors: %d; Samples per Pair: %d\n",
     "core-to-core latency test"},
};
// clang-format on

inline constexpr int test_count = static_cast<int>(std::size(tests));

// The selectors (-m) beyond the tests' own numbers, each running a set of tests.
inline constexpr int every_test = 8;       // every test of the table
inline constexpr int bandwidth_tests = 9;  // the bandwidth tests
struct Selection {
    int selector;
    bool every_result;  // every test; else only those of `result`
    Result result;
    const char *usage;
};
inline constexpr Selection selections[] = {
    {every_test, true, Result::bandwidth, "all tests"},
    {bandwidth_tests, false, Result::bandwidth, "all bandwidth tests"},
};

constexpr int number(test t) {
    return static_cast<int>(t);
}

// Whether a test has the number, and its row, or nullptr when none has it.
constexpr bool is_test(int number) {
    return number >= 0 && number < test_count;
}
constexpr const Test *find_test(int number) {
    return is_test(number) ? &tests[number] : nullptr;
}
constexpr const Test &test_of(test t) {
    return tests[number(t)];
}

constexpr const ResultKind &result_kind(Result r) {
    for (const ResultKind &k : result_kinds) {
        if (k.result == r) {
            return k;
        }
    }
    return result_kinds[0];
}

// Whether a test number is one of a kind of result.
constexpr bool gives(int number, Result r) {
    return is_test(number) && tests[number].result == r;
}

// Whether the best of a cell of the test's table is its smallest value.
constexpr bool smallest_best(int number) {
    return is_test(number) && result_kind(tests[number].result).smallest_best;
}

// Whether the selector (-m) runs the test, and whether it runs any test of a kind.
constexpr bool selects(int selector, int number) {
    if (!is_test(number)) {
        return false;
    }
    for (const Selection &s : selections) {
        if (s.selector == selector) {
            // Every test is every sweep: the hand-over of pairs of processors is run alone.
            return (s.every_result && tests[number].result != Result::handover) ||
                   tests[number].result == s.result;
        }
    }
    return selector == number;
}
constexpr bool selects_any(int selector, Result r) {
    for (int n = 0; n < test_count; ++n) {
        if (selects(selector, n) && tests[n].result == r) {
            return true;
        }
    }
    return false;
}
constexpr bool selects_any(int selector) {
    for (int n = 0; n < test_count; ++n) {
        if (selects(selector, n)) {
            return true;
        }
    }
    return false;
}

// The processes of a repetition that write a data file: every one in a bandwidth test; in
// a latency test the one that chases (0), while the others only load memory; none in the
// hand-over test, whose pairs report to the driver.
constexpr int measuring_processes(int number, int nproc) {
    if (gives(number, Result::handover)) {
        return 0;
    }
    return gives(number, Result::latency) ? 1 : nproc;
}

// The table's rows are in the order of their numbers, every label is 11 characters, and a
// bandwidth test has its kernels while a latency test has its chain.
constexpr bool table_is_sound() {
    for (int n = 0; n < test_count; ++n) {
        const Test &t = tests[n];
        if (number(t.id) != n || std::string_view(t.label).size() != 11 ||
            (t.result == Result::bandwidth) == std::string_view(t.kernels).empty() ||
            (t.result == Result::latency) != (t.chain != Chain::none)) {
            return false;
        }
    }
    for (const Selection &s : selections) {
        if (is_test(s.selector)) {
            return false;
        }
    }
    return true;
}
static_assert(table_is_sound());

}  // namespace tidewell
