// The tool's view of its four tests, built from the one table of the tests
// (kernels/test_table.h): what the sweep calls, what the analysis and the driver print.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "copy_kernels.h"
#include "nominal.h"
#include "test_table.h"

namespace tidewell {

// Every kernel seen through one signature; the one-array kernels ignore b.
using Kernel = std::int64_t (*)(double *a, double *b, int stride, int size, int iters);

template <auto K>
std::int64_t uniform(double *a, double *b, int stride, int size, int iters) {
    if constexpr (std::is_invocable_v<decltype(K), double *, double *, int, int, int>) {
        return K(a, b, stride, size, iters);
    } else {
        return K(a, stride, size, iters);
    }
}

struct BandwidthTest {
    const char *usage;   // in the usage text
    const char *label;   // in the result file, 11 characters
    const char *header;  // printf format of the line before each repetition
    Kernel measured[4];  // the variants 1, 2, 4 and 8, in the order they are called
    Kernel nominal;      // the nominal-cost kernel
};

// clang-format off
inline constexpr BandwidthTest tests[] = {
#define TIDEWELL_ROW(family, operation, arrays, usage, label, header)                          \
    {usage, label, header,                                                                     \
     {uniform<cpy_##family##1>, uniform<cpy_##family##2>, uniform<cpy_##family##4>,            \
      uniform<cpy_##family##8>},                                                               \
     uniform<cpy_##family##opt>},
    TIDEWELL_TESTS(TIDEWELL_ROW)
#undef TIDEWELL_ROW
};
// clang-format on

inline constexpr int test_count = static_cast<int>(std::size(tests));
// The test selector (-m) that runs the four bandwidth tests.
inline constexpr int all_tests = 9;
// The latency tests follow them (4, 5, 6: latency/latency_run.h), and one selector runs
// every test of both kinds.
inline constexpr int every_test_count = test_count + 3;
inline constexpr int every_test = 8;

// Whether the selector (-m) runs the test, and whether it runs any.
inline constexpr bool selects(int selector, int test) {
    return selector == every_test  ? test >= 0 && test < every_test_count
           : selector == all_tests ? test >= 0 && test < test_count
                                   : selector == test;
}
// Whether it runs any of the tests from `first` up to, not including, `end`: the bandwidth
// tests (0, test_count) or the latency tests (test_count, every_test_count).
inline constexpr bool selects_among(int selector, int first, int end) {
    for (int test = first; test < end; ++test) {
        if (selects(selector, test)) {
            return true;
        }
    }
    return false;
}
inline constexpr bool selects_any(int selector) {
    return selector == all_tests || selector == every_test ||
           (selector >= 0 && selector < every_test_count);
}

// The processes of a repetition that write a data file: every one in a bandwidth test; in
// a latency test the one that chases (0), while the others only load memory.
inline constexpr int measuring_processes(int test, int nproc) {
    return test < test_count ? nproc : 1;
}

}  // namespace tidewell
