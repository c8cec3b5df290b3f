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

// The settings as the setters store them. A measurement works on a copy taken when it
// starts, so that a measured function which changes them (directly or through anything it
// calls) affects only the next measurement, never the buffers of the one in progress.
struct Settings {
    long kbest = 3;
    long maxsamples = 20;
    double epsilon = 0.01;
    uint64_t cache_bytes = 0x80000;
    uint64_t cache_block = 32;
    int64_t clear_cache = 0;
    int64_t compensate = 0;
};

Settings settings;

// The clearing buffer and the size it was made for: a size setting changed during a
// measurement must not leave a buffer of one size read with the bounds of another.
long *cache_buf = nullptr;
uint64_t cache_buf_bytes = 0;
long sink = 0;

// A clock that never moves (or a rate that is not positive) gives only samples that are
// discarded; without this bound such a measurement would never end.
constexpr long max_discarded = 100000;

// The K smallest samples of one measurement, ascending, in storage of its own: nothing
// that the measured function does can resize or release it under the measurement.
class BestSamples {
  public:
    explicit BestSamples(long k) : k_(k), values_(groundwork::timing::alloc_samples(k)) {}
    ~BestSamples() { std::free(values_); }
    BestSamples(const BestSamples &) = delete;
    BestSamples &operator=(const BestSamples &) = delete;

    // Keeps val if it is among the K smallest so far; a sample equal to a kept one goes
    // after it, and once K are held one equal to the largest is dropped.
    void add(double val) {
        long pos = -1;
        if (count_ < k_) {
            pos = count_;
        } else if (val < values_[k_ - 1]) {
            pos = k_ - 1;
        }
        ++count_;
        if (pos < 0)
            return;
        values_[pos] = val;
        for (; pos > 0 && values_[pos - 1] > values_[pos]; --pos)
            std::swap(values_[pos - 1], values_[pos]);
    }

    bool converged(double epsilon) const {
        return count_ >= k_ && values_[k_ - 1] <= (1.0 + epsilon) * values_[0];
    }

    long count() const { return count_; }
    double smallest() const { return values_[0]; }

  private:
    long k_;
    double *values_;
    long count_ = 0;
};

void clear_with(uint64_t bytes, uint64_t block) {
    if (cache_buf != nullptr && cache_buf_bytes != bytes) {
        std::free(cache_buf);
        cache_buf = nullptr;
    }
    uint64_t words = bytes / sizeof(long);
    if (cache_buf == nullptr) {
        // At least one word, so that a tiny size never meets a null from malloc(0).
        cache_buf = static_cast<long *>(std::malloc(std::max<uint64_t>(bytes, sizeof(long))));
        if (cache_buf == nullptr) {
            groundwork::die(1, "Fatal error.  Malloc returned null when trying to clear cache\n");
        }
        cache_buf_bytes = bytes;
        // Written once so that the buffer has pages of its own: untouched memory maps the
        // one shared zero page, and reading that would evict nothing from the caches.
        std::fill_n(cache_buf, words, 1L);
    }
    uint64_t stride = block / sizeof(long);
    // Unsigned, so that the running sum wraps instead of overflowing.
    auto sum = static_cast<unsigned long>(sink);
    for (uint64_t i = 0; i < words; i += stride)
        sum += static_cast<unsigned long>(cache_buf[i]);
    sink = static_cast<long>(sum);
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

namespace groundwork::timing {

double *alloc_samples(long count) {
    auto *samples = static_cast<double *>(std::calloc(static_cast<size_t>(count), sizeof(double)));
    if (samples == nullptr) {
        groundwork::die(1, "Fatal error.  Malloc returned null when trying to hold %ld samples\n",
                        count);
    }
    return samples;
}

void clear() {
    clear_with(settings.cache_bytes, settings.cache_block);
}

const long *cache_buffer() {
    return cache_buf;
}

long cache_sink() {
    return sink;
}

double bestofk_sampled(measured_fun_t f, long param, sampler_t sample) {
    const Settings in_force = settings;
    BestSamples best(in_force.kbest);
    long discarded = 0;
    do {
        if (in_force.clear_cache != 0)
            clear_with(in_force.cache_bytes, in_force.cache_block);
        double cyc = sample(f, param);
        if (cyc > 0.0) {
            best.add(cyc);
        } else if (++discarded == max_discarded) {
            std::fprintf(stderr, "bestofk: gave up after %ld samples of no positive duration\n",
                         discarded);
            break;
        }
    } while (!best.converged(in_force.epsilon) && best.count() < in_force.maxsamples);
    return best.smallest();
}

}  // namespace groundwork::timing

extern "C" double bestofk(measured_fun_t f, long param) {
    return groundwork::timing::bestofk_sampled(f, param, timed_sample);
}

extern "C" void set_bestofk_clear_cache(long flag) {
    settings.clear_cache = flag;
}

extern "C" void set_bestofk_cache_sizee(uint64_t size) {
    if (size == settings.cache_bytes)
        return;
    settings.cache_bytes = size;
    std::free(cache_buf);
    cache_buf = nullptr;
}

extern "C" int set_bestofk_cache_block(uint64_t stride) {
    return set_at_least(settings.cache_block, stride, uint64_t{sizeof(long)});
}

extern "C" void set_bestofk_compensate(long flag) {
    settings.compensate = flag;
}

extern "C" int set_bestofk_k(long k) {
    return set_at_least(settings.kbest, k, 1L);
}

extern "C" void set_bestofk_maxsamples(long count) {
    settings.maxsamples = count;
}

extern "C" void set_bestofk_epsilon(double tolerance) {
    settings.epsilon = tolerance;
}
