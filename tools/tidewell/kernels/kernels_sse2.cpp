// The stride-1 kernels in 128-bit SSE2: two doubles per vector.
// Everything with outside linkage is included before the pragma, so that no copy of it
// is compiled for the wider instruction set.
#include <immintrin.h>

#include "kernels_internal.h"

// Only this file's code may use SSE2; the i386 baseline around it must run without it.
#pragma GCC target("sse2")

#include "kernels_wide.h"

namespace {

struct Sse2 {
    using reg = __m128d;
    static constexpr long lanes = 2;
    static reg load(const double *p) { return _mm_loadu_pd(p); }
    static void store(double *p, reg v) { _mm_storeu_pd(p, v); }
    static void stream(double *p, reg v) { _mm_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm_add_pd(x, y); }
    static reg zero() { return _mm_setzero_pd(); }
    static reg splat(double x) { return _mm_set1_pd(x); }
    static double hsum(reg v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    static void stream_fence() { _mm_sfence(); }
};

}  // namespace

const kernels::WideTable kernels::sse2_table = kernels::wide::make_table<Sse2>();
