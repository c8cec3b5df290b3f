// Inside the copy kernels: the stride-1 implementations of each vector width, the seams
// through which tests steer and observe the kernels, and the access trace of the test build.
#pragma once

#include <stdint.h>

namespace kernels {

// One call of an implementation runs `iters` passes over the first n doubles, each element
// once per pass in index order. Variants are indexed 0, 1, 2, 3 for 1, 2, 4, 8: the number
// of vectors (and of independent sums) handled per step.
using SumFn = double (*)(const double *a, long n, int iters);
using StoreFn = void (*)(double *a, long n, int iters);
using CopyFn = void (*)(double *b, const double *a, long n, int iters);

constexpr int variant_count = 4;

struct WideTable {
    SumFn sum[variant_count];
    StoreFn store[variant_count];
    CopyFn copy[variant_count];
    // The same copy with stores that bypass the caches.
    CopyFn stream[variant_count];
};

// Compiled in files of their own for the instruction set each needs; chosen at run time.
extern const WideTable sse2_table;
extern const WideTable avx_table;
extern const WideTable avx512_table;

// What the const-store kernels write into every counted element.
constexpr double store_value = 1.0;

// Seam: the kernels use at most this vector level (enum vector_isa) and never more than
// the processor offers; tests walk every path on one machine through it.
void limit_isa(int isa);
int active_isa();

// Seam: where the kernels read their ticks; nullptr, the default, reads the time-stamp
// counter. Tests drive calls of any length through a clock of their own.
using TickSource = uint64_t (*)();
void set_tick_source(TickSource source);

// Seam: the total that the last load-sum call formed over all its passes. Publishing it is
// also what keeps the compiler from dropping the loads.
double last_sum();

// Orders the passes of a call: the compiler may neither merge two passes' stores nor reuse
// one pass's loads in the next.
inline void pass_fence() {
    __asm__ __volatile__("" ::: "memory");
}

#ifdef KERNEL_TRACE
// Test build only: every access of `count` consecutive elements from `first` of array 'a'
// or 'b', in the order the kernel makes it.
void trace(char array, long first, int count);
#define KTRACE(array, first, count) ::kernels::trace(array, first, count)
#else
#define KTRACE(array, first, count) ((void)0)
#endif

}  // namespace kernels
