// The stride-1 kernels in 512-bit AVX-512: eight doubles per vector, one per cache line.
// Everything with outside linkage is included before the pragma, so that no copy of it
// is compiled for the wider instruction set.
#include <immintrin.h>

#include "kernels_internal.h"

// Only this file's code may use AVX-512; it runs only where the feature check found it.
#pragma GCC target("avx512f")

#include "kernels_wide.h"

namespace {

struct Avx512 {
    using reg = __m512d;
    static constexpr long lanes = 8;
    static reg load(const double *p) { return _mm512_loadu_pd(p); }
    static void store(double *p, reg v) { _mm512_storeu_pd(p, v); }
    static void stream(double *p, reg v) { _mm512_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm512_add_pd(x, y); }
    static reg zero() { return _mm512_setzero_pd(); }
    static reg splat(double x) { return _mm512_set1_pd(x); }
    static double hsum(reg v) {
        double lane[lanes];
        _mm512_storeu_pd(lane, v);
        double total = 0.0;
        for (double x : lane)
            total += x;
        return total;
    }
    static void stream_fence() { _mm_sfence(); }
};

}  // namespace

const kernels::WideTable kernels::avx512_table = kernels::wide::make_table<Avx512>();
