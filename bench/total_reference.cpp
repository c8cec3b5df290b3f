// What several cores load together: a reference for tidewell's totals that shares none of
// its means. Threads, not processes; a spinning start of its own, not barriers and a moment
// named on the time-stamp counter; CLOCK_MONOTONIC, not the counter; its own load loop.
//
//   total_reference [-T threads] [-s samples] [-d ms] BYTES
//
// Each of the threads (default 2) is pinned to the next processor of the affinity mask and
// loads and sums an array of its own of BYTES (a multiple of 256), after one untimed pass.
// A sample: every thread spins until the first one, once all have arrived, lets them go;
// each reads the clock, runs the sample's passes over its array, and reads the clock again.
// The sample's total is all threads' bytes over the interval from the earliest start to the
// latest end. Passes per sample fill about -d ms (default 1: well under a timer tick) as one
// thread alone runs them, at least one. The best of -s samples (default 200) counts.
//
// Output: one line, "BYTES THREADS MB/s" (bytes per microsecond of all threads together).
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The vectors of the host's widest kind up to AVX, and their operations.
#if defined(__AVX__)
using Vector = __m256d;
constexpr std::size_t lanes = 4;
Vector zero() {
    return _mm256_setzero_pd();
}
Vector plus(Vector x, const double *p) {
    return _mm256_add_pd(x, _mm256_load_pd(p));
}
Vector plus(Vector x, Vector y) {
    return _mm256_add_pd(x, y);
}
#else
using Vector = __m128d;
constexpr std::size_t lanes = 2;
Vector zero() {
    return _mm_setzero_pd();
}
Vector plus(Vector x, const double *p) {
    return _mm_add_pd(x, _mm_load_pd(p));
}
Vector plus(Vector x, Vector y) {
    return _mm_add_pd(x, y);
}
#endif

// The sum of every double of a[0 .. n), n a multiple of 32, in eight vector accumulators,
// each a variable of its own (the compiler keeps them in registers): enough to keep two loads
// a cycle going past the additions' latency.
double load_pass(const double *a, std::size_t n) {
    Vector s0 = zero(), s1 = zero(), s2 = zero(), s3 = zero();
    Vector s4 = zero(), s5 = zero(), s6 = zero(), s7 = zero();
    for (std::size_t i = 0; i < n; i += 8 * lanes) {
        s0 = plus(s0, a + i);
        s1 = plus(s1, a + i + lanes);
        s2 = plus(s2, a + i + 2 * lanes);
        s3 = plus(s3, a + i + 3 * lanes);
        s4 = plus(s4, a + i + 4 * lanes);
        s5 = plus(s5, a + i + 5 * lanes);
        s6 = plus(s6, a + i + 6 * lanes);
        s7 = plus(s7, a + i + 7 * lanes);
    }
    const Vector total = plus(plus(plus(s0, s1), plus(s2, s3)), plus(plus(s4, s5), plus(s6, s7)));
    double out[lanes];
    std::memcpy(out, &total, sizeof total);
    double sum = 0;
    for (const double x : out) {
        sum += x;
    }
    return sum;
}

struct Shared {
    int threads = 0;
    int samples = 0;
    long passes = 1;
    std::size_t elements = 0;
    std::atomic<int> arrived{0};
    std::atomic<int> released{0};
    std::vector<double> start, end;  // [sample * threads + thread]
    std::atomic<double> sink{0};
};

void pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void worker(Shared &s, int id, int cpu) {
    pin(cpu);
    auto *a = static_cast<double *>(aligned_alloc(4096, s.elements * sizeof(double)));
    if (a == nullptr) {
        fprintf(stderr, "total_reference: cannot allocate %zu bytes\n", s.elements * 8);
        exit(1);
    }
    std::fill(a, a + s.elements, 1.0);
    double sum = load_pass(a, s.elements);
    for (int k = 0; k < s.samples; ++k) {
        // All arrive; the first thread lets them go together, all spinning meanwhile.
        s.arrived.fetch_add(1);
        if (id == 0) {
            while (s.arrived.load() < s.threads * (k + 1)) {
                _mm_pause();
            }
            s.released.store(k + 1);
        }
        while (s.released.load() < k + 1) {
            _mm_pause();
        }
        const double t0 = now_us();
        for (long p = 0; p < s.passes; ++p) {
            sum += load_pass(a, s.elements);
            // The array may have changed: each pass is loaded again, none folded away.
            __asm__ __volatile__("" ::: "memory");
        }
        const double t1 = now_us();
        s.start[static_cast<std::size_t>(k * s.threads + id)] = t0;
        s.end[static_cast<std::size_t>(k * s.threads + id)] = t1;
    }
    s.sink.store(sum);
    free(a);
}

[[noreturn]] void usage() {
    fprintf(stderr, "usage: total_reference [-T threads] [-s samples] [-d ms] BYTES\n");
    exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    int threads = 2, samples = 200;
    double sample_ms = 1;
    int c;
    while ((c = getopt(argc, argv, "T:s:d:")) != -1) {
        switch (c) {
            case 'T':
                threads = atoi(optarg);
                break;
            case 's':
                samples = atoi(optarg);
                break;
            case 'd':
                sample_ms = atof(optarg);
                break;
            default:
                usage();
        }
    }
    if (optind + 1 != argc || threads < 1 || samples < 1 || !(sample_ms > 0)) {
        usage();
    }
    const long long bytes = atoll(argv[optind]);
    if (bytes < 256 || bytes % 256 != 0) {
        fprintf(stderr, "total_reference: BYTES must be a multiple of 256\n");
        return 2;
    }
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
        perror("total_reference: sched_getaffinity");
        return 1;
    }
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cpus.size()) < threads; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) {
            cpus.push_back(cpu);
        }
    }
    if (static_cast<int>(cpus.size()) < threads) {
        fprintf(stderr, "total_reference: %d threads, %zu processors in the mask\n", threads,
                cpus.size());
        return 2;
    }

    Shared s;
    s.threads = threads;
    s.samples = samples;
    s.elements = static_cast<std::size_t>(bytes) / sizeof(double);
    // Passes per sample, from one thread alone: doubling runs of passes until one lasts a
    // tenth of a sample.
    {
        pin(cpus[0]);
        std::vector<double> probe(s.elements, 1.0);
        double sum = load_pass(probe.data(), s.elements);
        double run_us = 0;
        long run = 1;
        for (;; run *= 2) {
            const double t0 = now_us();
            for (long p = 0; p < run; ++p) {
                sum += load_pass(probe.data(), s.elements);
                __asm__ __volatile__("" ::: "memory");
            }
            run_us = now_us() - t0;
            if (run_us >= sample_ms * 100) {
                break;
            }
        }
        s.sink.store(sum);
        s.passes = std::max(1L, static_cast<long>(sample_ms * 1000 / (run_us / run)));
    }
    s.start.assign(static_cast<std::size_t>(samples * threads), 0);
    s.end.assign(s.start.size(), 0);
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id) {
        pool.emplace_back(worker, std::ref(s), id, cpus[static_cast<std::size_t>(id)]);
    }
    for (std::thread &t : pool) {
        t.join();
    }
    double best = 0;
    for (int k = 0; k < samples; ++k) {
        const auto first = s.start.begin() + k * threads;
        const auto last = s.end.begin() + k * threads;
        const double interval =
            *std::max_element(last, last + threads) - *std::min_element(first, first + threads);
        if (interval > 0) {
            best = std::max(best, static_cast<double>(bytes) * threads * s.passes / interval);
        }
    }
    printf("%lld %d %.2f\n", bytes, threads, best);
    return 0;
}
