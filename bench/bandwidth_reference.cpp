// What this machine can do for tidewell's four stride-1 tests, and what the tool's sweep
// allows of it. Built for the build host's own widest vectors (-march=native).
//
//   bandwidth_reference [options] BYTES...     bytes per array, powers of two >= 512
//
// Steady state (the default): for every working set and test, the kernel runs as many
// passes as fill about -d ms per sample, after an untimed pass of its own, on a core that
// has been kept busy beforehand, and the best of -s samples counts, taken over at least -t ms
// (default 500) however many that takes. Nothing else touches the arrays in between. The
// window matters for the sets past the last-level cache: there a sample is a single pass of
// a few ms, and on a shared host a core's memory bandwidth wanders by half over seconds,
// while the tool's calls for one size are spread over its whole sweep. Seven samples in
// 35 ms caught one moment of the host and fell below the tool by 1.1-1.5.
//
// Sweep model (-M): the sweep that tidewell's measurement makes by its design, with these
// kernels and the tool's clock (time-stamp counter, read after lfence, its rate by the tool's
// rule for cpuinfo): sizes from 2^-r elements doubling up to the largest BYTES, per size the
// warm-up pass that adds 1.0 to every element of both arrays, then four timed calls of
// the iteration table's passes (base count -i), all of it -c times over freshly allocated
// and filled arrays. Each handicap that sweep imposes can be lifted on its own:
//   -W  an untimed pass of the test's own kernel instead of the warm-up pass
//   -P  passes enough for -d ms per call instead of the iteration table
//   -O  only the sizes asked for, without the smaller sizes that the sweep runs first
//   -C  no busy core before the first timed call (also in steady state)
//
// Call-length scan (-X): the load sum of each working set in calls of 1, 2, 4, ... passes, up to
// the first call of at least -d ms, each call after the sweep's warm-up pass over both arrays
// (-W: after an untimed pass of the kernel instead), and with -I after 2 ms asleep (a core
// that idled before a short call); timed as the tool times, with the time-stamp counter.
// Round after round every length once, so that the lengths share the host's moments; the
// best of at least -s rounds over at least -t ms counts for each. It shows what the length
// of a call alone does to its figure. Output: one line per set and length: bytes, passes,
// microseconds of the best call, bytes per microsecond.
//
// Output: a comment line on the vectors, clocks and caches, then one line per working set: bytes,
// then bytes per microsecond for load sum, const store, load copy, copy store, and const
// store with cached stores only. Bytes are counted as tidewell counts them: one array per
// pass, also for the copies. Stores may bypass the caches (streaming stores) for const
// store and copy store; load copy always stores through the caches.
#include <immintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "caches.h"
#include "cpuinfo.h"
#include "rates.h"
#include "tsc.h"

namespace {

#if defined(__AVX512F__)
struct Vec {
    using reg = __m512d;
    static constexpr long lanes = 8;
    static constexpr const char *name = "avx512";
    static reg load(const double *p) { return _mm512_load_pd(p); }
    static void store(double *p, reg v) { _mm512_store_pd(p, v); }
    static void stream(double *p, reg v) { _mm512_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm512_add_pd(x, y); }
    static reg zero() { return _mm512_setzero_pd(); }
    static reg splat(double x) { return _mm512_set1_pd(x); }
    static double first(reg v) { return _mm512_cvtsd_f64(v); }
};
#elif defined(__AVX__)
struct Vec {
    using reg = __m256d;
    static constexpr long lanes = 4;
    static constexpr const char *name = "avx";
    static reg load(const double *p) { return _mm256_load_pd(p); }
    static void store(double *p, reg v) { _mm256_store_pd(p, v); }
    static void stream(double *p, reg v) { _mm256_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm256_add_pd(x, y); }
    static reg zero() { return _mm256_setzero_pd(); }
    static reg splat(double x) { return _mm256_set1_pd(x); }
    static double first(reg v) { return _mm256_cvtsd_f64(v); }
};
#else
struct Vec {
    using reg = __m128d;
    static constexpr long lanes = 2;
    static constexpr const char *name = "sse2";
    static reg load(const double *p) { return _mm_load_pd(p); }
    static void store(double *p, reg v) { _mm_store_pd(p, v); }
    static void stream(double *p, reg v) { _mm_stream_pd(p, v); }
    static reg add(reg x, reg y) { return _mm_add_pd(x, y); }
    static reg zero() { return _mm_setzero_pd(); }
    static reg splat(double x) { return _mm_set1_pd(x); }
    static double first(reg v) { return _mm_cvtsd_f64(v); }
};
#endif

// Vectors per step: eight independent sums hide the adder's latency behind two loads a
// cycle; the stores and copies gain nothing from more.
constexpr int unroll_factor = 8;
constexpr long step_elements = unroll_factor * Vec::lanes;
constexpr long smallest_elements = 512;

volatile double sink;

// Each pass must really load and store: the compiler may not merge passes.
inline void pass_fence() {
    __asm__ __volatile__("" ::: "memory");
}

// n is a multiple of step_elements and a (and b) aligned to a cache line in every kernel.
void load_sum(double *a, double *, long n, long passes) {
    Vec::reg acc[unroll_factor];
    for (Vec::reg &v : acc)
        v = Vec::zero();
    for (long p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += step_elements) {
#pragma GCC unroll 8
            for (int k = 0; k < unroll_factor; ++k)
                acc[k] = Vec::add(acc[k], Vec::load(a + i + k * Vec::lanes));
        }
        pass_fence();
    }
    for (int k = 1; k < unroll_factor; ++k)
        acc[0] = Vec::add(acc[0], acc[k]);
    sink = Vec::first(acc[0]);
}

template <bool Stream>
void const_store(double *a, double *, long n, long passes) {
    const Vec::reg one = Vec::splat(1.0);
    for (long p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += step_elements) {
#pragma GCC unroll 8
            for (int k = 0; k < unroll_factor; ++k) {
                if constexpr (Stream)
                    Vec::stream(a + i + k * Vec::lanes, one);
                else
                    Vec::store(a + i + k * Vec::lanes, one);
            }
        }
        pass_fence();
    }
    if constexpr (Stream)
        _mm_sfence();
}

template <bool Stream>
void copy(double *a, double *b, long n, long passes) {
    for (long p = 0; p < passes; ++p) {
        for (long i = 0; i < n; i += step_elements) {
#pragma GCC unroll 8
            for (int k = 0; k < unroll_factor; ++k) {
                const Vec::reg v = Vec::load(a + i + k * Vec::lanes);
                if constexpr (Stream)
                    Vec::stream(b + i + k * Vec::lanes, v);
                else
                    Vec::store(b + i + k * Vec::lanes, v);
            }
        }
        pass_fence();
    }
    if constexpr (Stream)
        _mm_sfence();
}

using Kernel = void (*)(double *a, double *b, long n, long passes);

// The four tests, each with the kinds of call it may make, in the order tidewell calls its
// variants 1, 2, 4 and 8 (stores through the caches first, then streaming where allowed).
struct Test {
    Kernel calls[4];
};
constexpr Test test_table[4] = {
    {{load_sum, load_sum, load_sum, load_sum}},
    {{const_store<false>, const_store<false>, const_store<true>, const_store<true>}},
    {{copy<false>, copy<false>, copy<false>, copy<false>}},
    {{copy<false>, copy<false>, copy<true>, copy<true>}},
};
// Output columns: the four tests, then const store through the caches only (calls 0, 1).
constexpr int column_count = 5;

struct Options {
    bool model = false;
    bool prime_with_kernel = false;  // -W
    bool long_calls = false;         // -P
    bool only_listed = false;        // -O
    bool cold = false;               // -C
    bool huge = false;               // -H
    bool length_scan = false;        // -X
    bool idle_before = false;        // -I
    int samples = 7;
    double sample_us = 1000.0;  // well inside a timer tick: most samples hold no interrupt
    double window_us = 500000.0;
    double busy_us = 200000.0;
    int first_exponent = 6;
    int base_iters = 16;
    int sweeps = 3;
};

double now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The clock rate by tidewell's own rule; 0 when the file gives none there.
double cpuinfo_mhz() {
    double mhz = 0.0;
    return groundwork::platform::front_mhz(groundwork::platform::cpuinfo_path, &mhz) ? mhz : 0.0;
}

// The caches the toolkit believes, as "L1d 48 KiB, L2 1024 KiB, ...".
std::string believed_caches_text() {
    namespace platform = groundwork::platform;
    std::string text;
    for (const platform::cache_level &c :
         platform::believed_caches(platform::kernel_caches(), platform::sysconf_caches())) {
        text += (text.empty() ? "" : ", ") + c.name + " " + std::to_string(c.bytes >> 10) + " KiB";
    }
    return text.empty() ? "unknown" : text;
}

// Context switches of this thread so far: a sample during which the thread gave up its
// core measured the other tenants of the machine as well, and is set aside.
long switches() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Samples taken and samples set aside because the thread lost its core meanwhile.
long samples_taken = 0;
long samples_preempted = 0;

// A dependent chain of integer adds: keeps the core busy without touching memory.
void keep_busy(double us) {
    const double t0 = now_us();
    long x = 0;
    while (now_us() - t0 < us)
        for (int i = 0; i < 100000; ++i)
            __asm__ __volatile__("add $1, %0" : "+r"(x));
}

struct Arrays {
    double *a = nullptr;
    double *b = nullptr;
    size_t bytes = 0;
    Arrays(long n, bool huge) : bytes(n * sizeof(double)) {
        // Whole pages, so that huge pages can be asked for; mmap also aligns to a line.
        a = map(huge);
        b = map(huge);
        std::fill(a, a + n, 1.0);
        std::fill(b, b + n, 1.0);
    }
    ~Arrays() {
        munmap(a, bytes);
        munmap(b, bytes);
    }
    Arrays(const Arrays &) = delete;
    Arrays &operator=(const Arrays &) = delete;

  private:
    double *map(bool huge) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            perror("bandwidth_reference: mmap");
            exit(1);
        }
        if (huge)
            madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<double *>(p);
    }
};

// Best rate in bytes per microsecond of one kind of call in steady state.
double steady_rate(Kernel k, double *a, double *b, long n, const Options &o) {
    const double bytes = static_cast<double>(n) * sizeof(double);
    k(a, b, n, 1);
    long passes = 1;
    for (;;) {
        const double t0 = now_us();
        k(a, b, n, passes);
        const double t = now_us() - t0;
        if (t >= o.sample_us / 4)
            break;
        passes *= t * 8 < o.sample_us ? 8 : 2;
    }
    // Best of the samples that kept the core throughout, at least o.samples of them over at
    // least the window; on a machine so busy that few do, the best of all after ten times
    // as many tries.
    double best = 0.0;
    double best_preempted = 0.0;
    int clean = 0;
    const double start = now_us();
    for (int tries = 0;
         (clean < o.samples && tries < 10 * o.samples) || now_us() - start < o.window_us; ++tries) {
        const long before = switches();
        const double t0 = now_us();
        k(a, b, n, passes);
        const double rate = bytes * passes / (now_us() - t0);
        ++samples_taken;
        if (switches() == before) {
            best = std::max(best, rate);
            ++clean;
        } else {
            best_preempted = std::max(best_preempted, rate);
            ++samples_preempted;
        }
    }
    if (clean == 0)
        best = best_preempted;
    return best;
}

void steady(const std::vector<long> &sizes, const Options &o) {
    for (long bytes : sizes) {
        const long n = bytes / sizeof(double);
        Arrays arr(n, o.huge);
        const double sum = steady_rate(load_sum, arr.a, arr.b, n, o);
        const double store = steady_rate(const_store<false>, arr.a, arr.b, n, o);
        const double store_nt = steady_rate(const_store<true>, arr.a, arr.b, n, o);
        const double cp = steady_rate(copy<false>, arr.a, arr.b, n, o);
        const double cp_nt = steady_rate(copy<true>, arr.a, arr.b, n, o);
        const double rate[column_count] = {sum, std::max(store, store_nt), cp, std::max(cp, cp_nt),
                                           store};
        printf("%ld\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", bytes, rate[0], rate[1], rate[2], rate[3],
               rate[4]);
    }
}

// tidewell's passes per call for a working set of `size` elements and base count m.
long table_passes(long size, int m) {
    if (m <= 1)
        return m;
    if (size < 128)
        return 16L * m;
    if (size <= 1024)
        return 4L * m;
    if (size < 65536)
        return m;
    return size <= 262144 ? 4 : 1;
}

// The sweep of one repetition of one test: fills best[row] with the best rate of each
// column that the test's calls feed.
void model_sweep(int test, const std::vector<long> &sweep_sizes, const Options &o, double tic,
                 Arrays &arr, std::vector<std::vector<double>> &best) {
    // tidewell allocates afresh; filling the same pages again leaves the caches alike and
    // spares the page faults, which fall outside every timed call anyway.
    std::fill(arr.a, arr.a + arr.bytes / sizeof(double), 1.0);
    std::fill(arr.b, arr.b + arr.bytes / sizeof(double), 1.0);
    for (size_t row = 0; row < sweep_sizes.size(); ++row) {
        const long n = sweep_sizes[row] / sizeof(double);
        const Test &calls = test_table[test];
        long passes = table_passes(n, o.base_iters);
        if (o.prime_with_kernel) {
            calls.calls[0](arr.a, arr.b, n, 1);
        } else {
            for (long i = 0; i < n; ++i) {
                arr.a[i] += 1.0;
                arr.b[i] += 1.0;
            }
        }
        if (o.long_calls) {
            const uint64_t c0 = read_tsc_ordered();
            calls.calls[0](arr.a, arr.b, n, 1);
            const double one = static_cast<double>(read_tsc_ordered() - c0) / tic;
            passes = std::max(passes, static_cast<long>(o.sample_us / std::max(one, 0.01)));
        }
        const double bytes = static_cast<double>(n) * sizeof(double) * passes;
        for (int v = 0; v < 4; ++v) {
            // Long calls are as exposed to the other tenants as the steady samples and
            // are taken again (up to ten times) when the thread lost its core.
            double rate = 0.0;
            for (int tries = 0; tries < (o.long_calls ? 10 : 1); ++tries) {
                const long before = switches();
                const uint64_t c0 = read_tsc_ordered();
                calls.calls[v](arr.a, arr.b, n, passes);
                const int64_t t = static_cast<int64_t>(read_tsc_ordered() - c0) - 4;
                rate = bytes / (static_cast<double>(t) / tic);
                ++samples_taken;
                if (switches() == before)
                    break;
                ++samples_preempted;
            }
            best[row][test] = std::max(best[row][test], rate);
            if (test == 1 && v < 2)
                best[row][4] = std::max(best[row][4], rate);
        }
    }
}

void model(const std::vector<long> &sizes, const Options &o, double tic) {
    std::vector<long> sweep_sizes;
    if (o.only_listed) {
        sweep_sizes = sizes;
    } else {
        const long largest = *std::max_element(sizes.begin(), sizes.end());
        for (long b = 8L << o.first_exponent; b <= largest; b *= 2)
            sweep_sizes.push_back(std::max(b, smallest_elements));
    }
    std::vector<std::vector<double>> best(sweep_sizes.size(), std::vector<double>(column_count));
    // As tidewell runs them: every repetition of a test, then the next test.
    Arrays arr(*std::max_element(sweep_sizes.begin(), sweep_sizes.end()) / sizeof(double), o.huge);
    for (int test = 0; test < 4; ++test)
        for (int rep = 0; rep < o.sweeps; ++rep)
            model_sweep(test, sweep_sizes, o, tic, arr, best);
    for (long bytes : sizes) {
        const size_t row =
            std::find(sweep_sizes.begin(), sweep_sizes.end(), bytes) - sweep_sizes.begin();
        if (row == sweep_sizes.size()) {
            printf("%ld\tnan\tnan\tnan\tnan\tnan\n", bytes);
            continue;
        }
        const std::vector<double> &r = best[row];
        printf("%ld\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", bytes, r[0], r[1], r[2], r[3], r[4]);
    }
}

void length_scan(const std::vector<long> &sizes, const Options &o, double tic) {
    for (long bytes : sizes) {
        const long n = bytes / sizeof(double);
        Arrays arr(n, o.huge);
        std::vector<long> lengths;
        for (long passes = 1;; passes *= 2) {
            lengths.push_back(passes);
            const uint64_t c0 = read_tsc_ordered();
            load_sum(arr.a, arr.b, n, passes);
            if (static_cast<double>(read_tsc_ordered() - c0) / tic >= o.sample_us)
                break;
        }
        std::vector<double> best(lengths.size(), 0.0);
        const double start = now_us();
        for (int round = 0; round < o.samples || now_us() - start < o.window_us; ++round) {
            for (size_t k = 0; k < lengths.size(); ++k) {
                if (o.idle_before)
                    usleep(2000);
                if (o.prime_with_kernel) {
                    load_sum(arr.a, arr.b, n, 1);
                } else {
                    for (long i = 0; i < n; ++i) {
                        arr.a[i] += 1.0;
                        arr.b[i] += 1.0;
                    }
                }
                const long before = switches();
                const uint64_t c0 = read_tsc_ordered();
                load_sum(arr.a, arr.b, n, lengths[k]);
                const double us = static_cast<double>(read_tsc_ordered() - c0) / tic;
                ++samples_taken;
                if (switches() != before) {
                    ++samples_preempted;
                    continue;
                }
                best[k] = std::max(best[k], static_cast<double>(bytes) * lengths[k] / us);
            }
        }
        for (size_t k = 0; k < lengths.size(); ++k) {
            const double rate = best[k];
            printf("%ld\t%ld\t%.2f\t%.2f\n", bytes, lengths[k],
                   rate > 0 ? static_cast<double>(bytes) * lengths[k] / rate : 0.0, rate);
        }
    }
}

void usage(const char *name) {
    fprintf(
        stderr,
        "usage: %s [-M [-W] [-P] [-O] [-r exp] [-i iters] [-c sweeps] | -X [-W] [-I]] [-C] [-H]\n"
        "       [-s samples] [-d sample-ms] [-t window-ms] [-w busy-ms] BYTES...\n",
        name);
    exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    int c;
    while ((c = getopt(argc, argv, "MXIWPOCHr:i:c:s:d:t:w:")) != -1) {
        switch (c) {
            case 'M':
                o.model = true;
                break;
            case 'X':
                o.length_scan = true;
                break;
            case 'I':
                o.idle_before = true;
                break;
            case 'W':
                o.prime_with_kernel = true;
                break;
            case 'P':
                o.long_calls = true;
                break;
            case 'O':
                o.only_listed = true;
                break;
            case 'C':
                o.cold = true;
                break;
            case 'H':
                o.huge = true;
                break;
            case 'r':
                o.first_exponent = atoi(optarg);
                break;
            case 'i':
                o.base_iters = atoi(optarg);
                break;
            case 'c':
                o.sweeps = atoi(optarg);
                break;
            case 's':
                o.samples = atoi(optarg);
                break;
            case 'd':
                o.sample_us = atof(optarg) * 1000.0;
                break;
            case 't':
                o.window_us = atof(optarg) * 1000.0;
                break;
            case 'w':
                o.busy_us = atof(optarg) * 1000.0;
                break;
            default:
                usage(argv[0]);
        }
    }
    if (optind == argc || (o.model && o.length_scan) || o.samples < 1 || o.sample_us <= 0 ||
        o.window_us < 0 || o.sweeps < 1 || o.first_exponent < 0 || o.first_exponent > 30)
        usage(argv[0]);
    std::vector<long> sizes;
    for (int i = optind; i < argc; ++i) {
        const long bytes = strtol(argv[i], nullptr, 10);
        if (bytes < smallest_elements || (bytes & (bytes - 1)) != 0) {
            fprintf(stderr, "%s: %s is not a power of two of at least %ld bytes\n", argv[0],
                    argv[i], smallest_elements);
            return 2;
        }
        sizes.push_back(bytes);
    }
    static_assert(smallest_elements % (step_elements * sizeof(double)) == 0,
                  "the smallest set is whole steps");

    const double tic = cpuinfo_mhz();
    if (o.model && tic <= 0.0) {
        fprintf(stderr, "%s: no \"cpu MHz\" where tidewell looks for it, for the sweep model\n",
                argv[0]);
        return 1;
    }
    // The clocks' check also keeps the core busy; the cold sweep model skips both.
    const double tsc = o.cold ? 0.0 : groundwork::platform::measured_tsc_mhz(20.0);
    // The scan's calls are timed at the counter's measured rate; with -C, which measures
    // nothing, at cpuinfo's.
    const double scan_rate = tsc > 0.0 ? tsc : tic;
    if (o.length_scan && scan_rate <= 0.0) {
        fprintf(stderr, "%s: no \"cpu MHz\" in cpuinfo to time the calls with (run without -C)\n",
                argv[0]);
        return 1;
    }
    printf("# vectors %s; cpu MHz %.3f; time-stamp counter %.3f MHz; caches %s\n", Vec::name, tic,
           tsc, believed_caches_text().c_str());
    fflush(stdout);
    if (!o.cold)
        keep_busy(o.busy_us);
    if (o.model) {
        model(sizes, o, tic);
    } else if (o.length_scan) {
        length_scan(sizes, o, scan_rate);
    } else {
        steady(sizes, o);
    }
    printf("# samples set aside because the thread lost its core: %ld of %ld\n", samples_preempted,
           samples_taken);
    return 0;
}
