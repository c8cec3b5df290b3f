// The sixteen measured copy kernels: each times its whole call with the time-stamp
// counter. Stride 1 runs on the widest vectors the processor offers; any other stride
// walks element by element in stride order, where vectors would need gathers.
#include "copy_kernels.h"

#include <cstdint>

#include "cpufeatures.h"
#include "kernels_internal.h"
#include "kernel_families.h"
#include "tsc.h"

namespace kernels {
namespace {

// Element-at-a-time walk: chain r visits r, r + s, r + 2s, ... below n, chains in order
// 0 .. s - 1. Variant K keeps K elements of one chain in flight per step; visit(k, i)
// handles element i in slot k (k < K, so a sum can keep K independent partial sums).
template <int K, class Visit>
inline void strided_walk(long s, long n, int iters, Visit visit) {
    for (int pass = 0; pass < iters; ++pass) {
        for (long r = 0; r < s; ++r) {
            long i = r;
            for (; i + (K - 1) * s < n; i += K * s) {
#pragma GCC unroll 8
                for (int k = 0; k < K; ++k)
                    visit(k, i + k * s);
            }
            for (; i < n; i += s)
                visit(0, i);
        }
        pass_fence();
    }
}

template <int K>
double strided_sum(const double *a, long s, long n, int iters) {
    double acc[K] = {};
    strided_walk<K>(s, n, iters, [&](int k, long i) {
        KTRACE('a', i, 1);
        acc[k] += a[i];
    });
    for (int k = 1; k < K; ++k)
        acc[0] += acc[k];
    return acc[0];
}

template <int K>
void strided_store(double *a, long s, long n, int iters) {
    strided_walk<K>(s, n, iters, [&](int, long i) {
        KTRACE('a', i, 1);
        a[i] = store_value;
    });
}

template <int K>
void strided_copy(double *b, const double *a, long s, long n, int iters) {
    strided_walk<K>(s, n, iters, [&](int, long i) {
        KTRACE('a', i, 1);
        KTRACE('b', i, 1);
        b[i] = a[i];
    });
}

struct StridedTable {
    double (*sum[variant_count])(const double *a, long s, long n, int iters);
    void (*store[variant_count])(double *a, long s, long n, int iters);
    void (*copy[variant_count])(double *b, const double *a, long s, long n, int iters);
};

constexpr StridedTable strided = {
    {strided_sum<1>, strided_sum<2>, strided_sum<4>, strided_sum<8>},
    {strided_store<1>, strided_store<2>, strided_store<4>, strided_store<8>},
    {strided_copy<1>, strided_copy<2>, strided_copy<4>, strided_copy<8>},
};

enum class Op {
#define TIDEWELL_OPERATION(family, operation, ...) operation,
    TIDEWELL_KERNEL_FAMILIES(TIDEWELL_OPERATION)
#undef TIDEWELL_OPERATION
};

int isa_limit = VECTOR_AVX512;
volatile double sum_sink;

// The stride-1 table for the active level; none below SSE2.
const WideTable *wide_table() {
    switch (active_isa()) {
        case VECTOR_SSE2:
            return &sse2_table;
        case VECTOR_AVX:
            return &avx_table;
        case VECTOR_AVX512:
            return &avx512_table;
        default:
            return nullptr;
    }
}

// The copy-store variants 4 and 8 stream past the caches (stride 1, vector paths only),
// 1 and 2 store through them: the caller keeps the fastest variant, so every working set
// gets whichever kind of store suits it.
constexpr bool streams(int variant) {
    return variant >= 2;
}

TickSource tick_source = nullptr;

inline uint64_t ticks_now() {
    return tick_source != nullptr ? tick_source() : read_tsc_ordered();
}

// One call: iters passes over floor(size / stride) * stride elements. A stride below 1
// or a working set below one stride moves nothing.
int64_t timed(Op op, int variant, double *a, double *b, int stride, int size, int iters) {
    const long s = stride < 1 ? 1 : stride;
    const long n = stride < 1 || size < 1 ? 0 : size / s * s;
    const WideTable *wide = s == 1 ? wide_table() : nullptr;

    const uint64_t start = ticks_now();
    switch (op) {
        case Op::load_sum:
            sum_sink =
                wide ? wide->sum[variant](a, n, iters) : strided.sum[variant](a, s, n, iters);
            break;
        case Op::const_store:
            wide ? wide->store[variant](a, n, iters) : strided.store[variant](a, s, n, iters);
            break;
        case Op::load_copy:
            wide ? wide->copy[variant](b, a, n, iters) : strided.copy[variant](b, a, s, n, iters);
            break;
        case Op::copy_store:
            if (!wide) {
                strided.copy[variant](b, a, s, n, iters);
            } else if (streams(variant)) {
                wide->stream[variant](b, a, n, iters);
            } else {
                wide->copy[variant](b, a, n, iters);
            }
            break;
    }
    return static_cast<int64_t>(ticks_now() - start);
}

}  // namespace

void set_tick_source(TickSource source) {
    tick_source = source;
}

void limit_isa(int isa) {
    isa_limit = isa;
}

int active_isa() {
    const int cpu = cpu_vector_isa();
    return isa_limit < cpu ? isa_limit : cpu;
}

double last_sum() {
    return sum_sink;
}

}  // namespace kernels

using kernels::Op;
using kernels::timed;

// The sixteen C entry points, four variants for every test of the table: variant index
// 0, 1, 2, 3 for the kernels numbered 1, 2, 4 and 8.
#define TIDEWELL_PARAMETERS_1 double *a, int s, int n, int it
#define TIDEWELL_B_1 nullptr
#define TIDEWELL_PARAMETERS_2 double *a, double *b, int s, int n, int it
#define TIDEWELL_B_2 b
#define TIDEWELL_VARIANT(family, operation, arrays, number, index)            \
    extern "C" int64_t cpy_##family##number(TIDEWELL_PARAMETERS_##arrays) {   \
        return timed(Op::operation, index, a, TIDEWELL_B_##arrays, s, n, it); \
    }
#define TIDEWELL_VARIANTS(family, operation, arrays)  \
    TIDEWELL_VARIANT(family, operation, arrays, 1, 0) \
    TIDEWELL_VARIANT(family, operation, arrays, 2, 1) \
    TIDEWELL_VARIANT(family, operation, arrays, 4, 2) \
    TIDEWELL_VARIANT(family, operation, arrays, 8, 3)
TIDEWELL_KERNEL_FAMILIES(TIDEWELL_VARIANTS)
