// What the sweep calls for each bandwidth test of the table (table/test_table.h): the
// kernels, whose C names come from the kernels' own list of families, checked here against
// the table row by row.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "copy_kernels.h"
#include "kernel_families.h"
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

struct BandwidthKernels {
    const char *family;  // as the kernels' list names it
    int arrays;
    Kernel measured[4];  // the variants 1, 2, 4 and 8, in the order they are called
    Kernel nominal;      // the nominal-cost kernel
};

// Indexed by the test's number: the bandwidth tests come first in the table.
// clang-format off
inline constexpr BandwidthKernels bandwidth_kernels[] = {
#define TIDEWELL_ROW(family, operation, arrays)                                                \
    {#family, arrays,                                                                          \
     {uniform<cpy_##family##1>, uniform<cpy_##family##2>, uniform<cpy_##family##4>,            \
      uniform<cpy_##family##8>},                                                               \
     uniform<cpy_##family##opt>},
    TIDEWELL_KERNEL_FAMILIES(TIDEWELL_ROW)
#undef TIDEWELL_ROW
};
// clang-format on

// The kernels' families are the table's bandwidth tests, in the same order, with the same
// arrays; and no other test of the table is one of bandwidth.
constexpr bool kernels_match_the_table() {
    int families = 0;
    for (const BandwidthKernels &k : bandwidth_kernels) {
        if (!gives(families, Result::bandwidth)) {
            return false;
        }
        const Test &t = tests[families++];
        if (std::string_view(t.kernels) != k.family || t.arrays != k.arrays) {
            return false;
        }
    }
    for (int n = families; n < test_count; ++n) {
        if (tests[n].result == Result::bandwidth) {
            return false;
        }
    }
    return true;
}
static_assert(kernels_match_the_table());

}  // namespace tidewell
