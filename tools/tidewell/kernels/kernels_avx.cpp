// The stride-1 kernels in 256-bit AVX: four doubles per vector.
// Everything with outside linkage is included before the pragma, so that no copy of it
// is compiled for the wider instruction set.
#include <immintrin.h>

#include "kernels_internal.h"

// Only this file's code may use AVX; it runs only where the feature check found it.
#pragma GCC target("avx")

#include "kernels_wide.h"

namespace {

struct Avx {
    using reg = __m256d;
    static constexpr long lanes = 4;
    static reg load(const double *p) { return _mm256_loadu_pd(p); }
    static void store(double *p, reg v) { _mm256_storeu_pd(p, v); }
    static void stream(double *p, reg v) { _mm256_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm256_add_pd(x, y); }
    static reg zero() { return _mm256_setzero_pd(); }
    static reg splat(double x) { return _mm256_set1_pd(x); }
    static double hsum(reg v) {
        const __m128d half = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(half) + _mm_cvtsd_f64(_mm_unpackhi_pd(half, half));
    }
    static void stream_fence() { _mm_sfence(); }
};

}  // namespace

const kernels::WideTable kernels::avx_table = kernels::wide::make_table<Avx>();
