// The best this machine can do: load sum, constant store and copy over one working set,
// written for the build machine's own vectors (-march=native) with several independent
// sums, cache-line-aligned arrays, and for the copy both cached and streaming stores.
// Prints one line per working set: bytes per array, then the best load-sum, store and copy
// rates in bytes per microsecond (bytes moved as the bandwidth tool counts them: one array
// per copy). Timed with the monotonic clock, independent of the tool's time-stamp counter.
#include <immintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <memory>

#ifndef __AVX512F__
#error "the reference is built for a machine with AVX-512 (-march=native on the build host)"
#endif

namespace {

using vec = __m512d;
constexpr long kLanes = 8;
constexpr int kAccumulators = 8;

volatile double sink;

void fence() {
    __asm__ __volatile__("" ::: "memory");
}

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

void load_sum(double *a, const double *, long n, int passes) {
    vec acc[kAccumulators];
    for (vec &v : acc)
        v = _mm512_setzero_pd();
    for (int p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += kAccumulators * kLanes) {
#pragma GCC unroll 8
            for (int k = 0; k < kAccumulators; ++k) {
                acc[k] = _mm512_add_pd(acc[k], _mm512_load_pd(a + i + k * kLanes));
            }
        }
        fence();
    }
    for (int k = 1; k < kAccumulators; ++k)
        acc[0] = _mm512_add_pd(acc[0], acc[k]);
    alignas(64) double lane[kLanes];
    _mm512_store_pd(lane, acc[0]);
    sink = lane[0] + lane[1] + lane[2] + lane[3] + lane[4] + lane[5] + lane[6] + lane[7];
}

void store(double *a, const double *, long n, int passes) {
    const vec one = _mm512_set1_pd(1.0);
    for (int p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += 4 * kLanes) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                _mm512_store_pd(a + i + k * kLanes, one);
        }
        fence();
    }
}

// Through the caches, or with streaming stores that bypass them.
template <bool Stream>
void copy(double *b, const double *a, long n, int passes) {
    for (int p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += 4 * kLanes) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const vec v = _mm512_load_pd(a + i + k * kLanes);
                if constexpr (Stream) {
                    _mm512_stream_pd(b + i + k * kLanes, v);
                } else {
                    _mm512_store_pd(b + i + k * kLanes, v);
                }
            }
        }
        fence();
    }
    if constexpr (Stream)
        _mm_sfence();
}

using kernel = void (*)(double *, const double *, long, int);

// The tool touches both arrays right before every timed call; so does the reference, so
// that both start from the same cache contents (which matters beyond the last-level cache).
void warm(double *a, double *b, long n) {
    for (long i = 0; i < n; ++i) {
        a[i] += 1.0;
        b[i] += 1.0;
    }
}

// Best rate of several timed runs, each of enough passes to last about 200 microseconds.
// `to` is what the kernel writes (or sums), `from` what a copy reads.
double best_rate(kernel k, double *to, double *from, long n) {
    constexpr int kTrials = 15;
    const double bytes = static_cast<double>(n) * sizeof(double);
    int passes = 1;
    while (passes < (1 << 20)) {
        warm(to, from, n);
        const double t0 = now_us();
        k(to, from, n, passes);
        if (now_us() - t0 > 200.0)
            break;
        passes *= 2;
    }
    double best = 0.0;
    for (int t = 0; t < kTrials; ++t) {
        warm(to, from, n);
        const double t0 = now_us();
        k(to, from, n, passes);
        best = std::max(best, bytes * passes / (now_us() - t0));
    }
    return best;
}

struct Freer {
    void operator()(double *p) const { free(p); }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s bytes-per-array...\n", argv[0]);
        return 2;
    }
    printf("bytes\tload_sum\tconst_store\tcopy\n");
    for (int arg = 1; arg < argc; ++arg) {
        const long bytes = strtol(argv[arg], nullptr, 10);
        const long n = bytes / sizeof(double);
        if (n < kAccumulators * kLanes || n % (kAccumulators * kLanes) != 0) {
            fprintf(stderr, "%s: working set %s is not a multiple of 512 bytes\n", argv[0],
                    argv[arg]);
            return 1;
        }
        std::unique_ptr<double, Freer> a(static_cast<double *>(aligned_alloc(64, bytes)));
        std::unique_ptr<double, Freer> b(static_cast<double *>(aligned_alloc(64, bytes)));
        if (!a || !b) {
            fprintf(stderr, "%s: cannot allocate %ld bytes\n", argv[0], bytes);
            return 1;
        }
        std::fill(a.get(), a.get() + n, 1.0);
        std::fill(b.get(), b.get() + n, 1.0);
        const double ls = best_rate(load_sum, a.get(), b.get(), n);
        const double vs = best_rate(store, a.get(), b.get(), n);
        const double cp = std::max(best_rate(copy<false>, b.get(), a.get(), n),
                                   best_rate(copy<true>, b.get(), a.get(), n));
        printf("%ld\t%.2f\t%.2f\t%.2f\n", bytes, ls, vs, cp);
    }
    return 0;
}
