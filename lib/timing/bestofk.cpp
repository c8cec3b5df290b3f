#include "bestofk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bestofk_internal.h"
#include "clock.h"
#include "die.h"

namespace {

long kbest = 3;
long maxsamples = 20;
double epsilon = 0.01;
uint64_t cache_bytes = 0x80000;
uint64_t cache_block = 32;
int64_t clear_cache = 0;
int64_t compensate = 0;

// The K smallest samples of the measurement in progress, ascending; null between
// measurements.
double *values = nullptr;
long samplecount = 0;

long *cache_buf = nullptr;
long sink = 0;

// A clock that never moves (or a rate that is not positive) gives only samples that are
// discarded; without this bound such a measurement would never end.
constexpr long max_discarded = 100000;

void add_sample(double val) {
    long pos = -1;
    if (samplecount < kbest) {
        pos = samplecount;
    } else if (val < values[kbest - 1]) {
        pos = kbest - 1;
    }
    ++samplecount;
    if (pos < 0)
        return;
    values[pos] = val;
    for (; pos > 0 && values[pos - 1] > values[pos]; --pos)
        std::swap(values[pos - 1], values[pos]);
}

bool has_converged() {
    return samplecount >= kbest && values[kbest - 1] <= (1.0 + epsilon) * values[0];
}

// A setting that has a least sensible value: a smaller one is refused and leaves the
// setting as it was.
template <typename T>
int set_at_least(T &setting, T value, T least) {
    if (value < least) {
        errno = EINVAL;
        return -1;
    }
    setting = value;
    return 0;
}

double timed_sample(measured_fun_t f, long param) {
    start_counter();
    f(param);
    return get_counter();
}

}  // namespace

namespace perf {

double *alloc_samples(long count) {
    auto *samples = static_cast<double *>(std::calloc(static_cast<size_t>(count), sizeof(double)));
    if (samples == nullptr) {
        groundwork::die(1, "Fatal error.  Malloc returned null when trying to hold %ld samples\n",
                        count);
    }
    return samples;
}

void clear() {
    uint64_t words = cache_bytes / sizeof(long);
    if (cache_buf == nullptr) {
        // At least one word, so that a tiny size never meets a null from malloc(0).
        cache_buf = static_cast<long *>(std::malloc(std::max<uint64_t>(cache_bytes, sizeof(long))));
        if (cache_buf == nullptr) {
            groundwork::die(1, "Fatal error.  Malloc returned null when trying to clear cache\n");
        }
        // Written once so that the buffer has pages of its own: untouched memory maps the
        // one shared zero page, and reading that would evict nothing from the caches.
        std::fill_n(cache_buf, words, 1L);
    }
    uint64_t stride = cache_block / sizeof(long);
    // Unsigned, so that the running sum wraps instead of overflowing.
    auto sum = static_cast<unsigned long>(sink);
    for (uint64_t i = 0; i < words; i += stride)
        sum += static_cast<unsigned long>(cache_buf[i]);
    sink = static_cast<long>(sum);
}

const long *cache_buffer() {
    return cache_buf;
}

long cache_sink() {
    return sink;
}

double bestofk_sampled(measured_fun_t f, long param, sampler_t sample) {
    std::free(values);
    values = alloc_samples(kbest);
    samplecount = 0;
    long discarded = 0;
    do {
        if (clear_cache != 0)
            clear();
        double cyc = sample(f, param);
        if (cyc > 0.0) {
            add_sample(cyc);
        } else if (++discarded == max_discarded) {
            std::fprintf(stderr, "bestofk: gave up after %ld samples of no positive duration\n",
                         discarded);
            break;
        }
    } while (!has_converged() && samplecount < maxsamples);
    double result = values[0];
    std::free(values);
    values = nullptr;
    return result;
}

}  // namespace perf

extern "C" double bestofk(measured_fun_t f, long param) {
    return perf::bestofk_sampled(f, param, timed_sample);
}

extern "C" void set_bestofk_clear_cache(long flag) {
    clear_cache = flag;
}

extern "C" void set_bestofk_cache_sizee(uint64_t size) {
    if (size == cache_bytes)
        return;
    cache_bytes = size;
    std::free(cache_buf);
    cache_buf = nullptr;
}

extern "C" int set_bestofk_cache_block(uint64_t stride) {
    return set_at_least(cache_block, stride, uint64_t{sizeof(long)});
}

extern "C" void set_bestofk_compensate(long flag) {
    compensate = flag;
}

extern "C" int set_bestofk_k(long k) {
    return set_at_least(kbest, k, 1L);
}

extern "C" void set_bestofk_maxsamples(long count) {
    maxsamples = count;
}

extern "C" void set_bestofk_epsilon(double tolerance) {
    epsilon = tolerance;
}
