// What a load costs on this machine when each waits for the one before: the reference that
// tidewell's latency tests are held against. It shares no code with them (its own chain,
// its own walk written as instructions, its own clock), so that a fault in one cannot
// hide in both.
//
//   latency_reference [-H] [-S stride [-L loads]] [-c passes] [-s samples] [-d sample-ms]
//   [-t window-ms] [-m core-MHz] BYTES...
//
// For every working set: a random order of its 64-byte lines (a shuffled list of them, each
// line pointing at the next of the list, the last at the first), one untimed lap, then the
// best of at least -s samples (default 15) of about -d ms (default 1) each, taken over at
// least -t ms (default 100), timed with the monotonic clock: on a shared machine the
// other tenants only ever slow a sample down. All of that -c times (default 3) over all the
// sizes, and the best of the passes counts, as the best of tidewell's repetitions does. -H backs
// the set with transparent huge pages; without it the set is advised against them, as tidewell's
// is.
//
// -S stride walks a chain by stride instead (each slot of the set, `stride` bytes apart, points
// at the next, the last at the first: tidewell's -m 6 chain), with -L distinct load
// instructions per loop iteration (a power of two up to 256, default 16 as in tidewell's walk).
// A processor that prefetches by instruction sees each of those instructions step by L times
// the stride, so the loop's shape, not the chain alone, decides what its prefetcher can follow.
//
// Output: a comment line with the core's rate (measured, or -m), then one line per working
// set: bytes, nanoseconds per load, and the same in core cycles; last a comment line with how
// many samples the thread lost its core in (counted with the rest, as the best of them all
// is what counts).
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "rates.h"

namespace {

constexpr std::size_t line = 64;
constexpr std::size_t huge_bytes = std::size_t{2} << 20;

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

long switches() {
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// 8 * rounds dependent loads, as instructions: nothing the compiler could rearrange.
void *walk(void *p, long rounds) {
    __asm__ __volatile__(
        "1:\n\t"
        "movq (%0), %0\n\tmovq (%0), %0\n\tmovq (%0), %0\n\tmovq (%0), %0\n\t"
        "movq (%0), %0\n\tmovq (%0), %0\n\tmovq (%0), %0\n\tmovq (%0), %0\n\t"
        "decq %1\n\t"
        "jnz 1b"
        : "+r"(p), "+r"(rounds)
        :
        : "memory", "cc");
    return p;
}
constexpr long loads_per_round = 8;

// The same walk with L distinct load instructions per iteration: L * rounds dependent loads.
template <int L>
void *walk_by(void *p, long rounds) {
    __asm__ __volatile__(
        "1:\n\t"
        ".rept %c[loads]\n\t"
        "movq (%0), %0\n\t"
        ".endr\n\t"
        "decq %1\n\t"
        "jnz 1b"
        : "+r"(p), "+r"(rounds)
        : [loads] "i"(L)
        : "memory", "cc");
    return p;
}

struct Walk {
    void *(*run)(void *p, long rounds);
    long loads_per_round;
};

// The loop shapes -L offers.
constexpr Walk shaped_walks[] = {
    {walk_by<1>, 1},   {walk_by<2>, 2},     {walk_by<4>, 4},
    {walk_by<8>, 8},   {walk_by<16>, 16},   {walk_by<32>, 32},
    {walk_by<64>, 64}, {walk_by<128>, 128}, {walk_by<256>, 256},
};

const Walk *shaped_walk(long loads) {
    for (const Walk &w : shaped_walks) {
        if (w.loads_per_round == loads) {
            return &w;
        }
    }
    return nullptr;
}

void *sink;
long samples_taken = 0;
long samples_preempted = 0;

// stride 0: the random order of the lines with the 8-load walk; else the chain by stride
// walked with `shape`.
double latency_ns(std::size_t bytes, bool huge, int samples, double sample_ns, double window_ns,
                  std::mt19937_64 &rng, std::size_t stride, const Walk &shape) {
    const std::size_t slot = stride == 0 ? line : stride;
    const std::size_t lines = bytes / slot;
    // Room to start on a 2 MiB boundary, so that huge pages can back all of it.
    const std::size_t mapped = (bytes + huge_bytes - 1) / huge_bytes * huge_bytes + huge_bytes;
    void *memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        perror("latency_reference: mmap");
        std::exit(1);
    }
    const auto at = reinterpret_cast<std::uintptr_t>(memory);
    char *base = static_cast<char *>(memory) + (huge_bytes - at % huge_bytes) % huge_bytes;
    madvise(memory, mapped, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    // Every page there, in address order, before the chain is built: touched first in the
    // chain's random order, the pages would lie scattered in physical memory.
    std::memset(memory, 0, mapped);

    std::vector<std::size_t> order(lines);
    std::iota(order.begin(), order.end(), 0);
    if (stride == 0) {
        std::shuffle(order.begin(), order.end(), rng);
    }
    for (std::size_t k = 0; k < lines; ++k) {
        *reinterpret_cast<void **>(base + order[k] * slot) = base + order[(k + 1) % lines] * slot;
    }
    const Walk random_walk{walk, loads_per_round};
    const Walk &w = stride == 0 ? random_walk : shape;
    void *p = base + order[0] * slot;
    p = w.run(p, std::max<long>(1, static_cast<long>(lines) / w.loads_per_round));

    // Rounds for one sample: grown until a walk takes a quarter of the sample's time.
    long rounds = 16;
    for (;;) {
        const double t0 = now_ns();
        p = w.run(p, rounds);
        if (now_ns() - t0 >= sample_ns / 4) {
            break;
        }
        rounds *= 2;
    }
    rounds *= 4;
    // The best of at least `samples` samples over at least the window. A sample during
    // which the thread lost its core can only be slower (the clock ran on), so all count;
    // how many there were is told at the end.
    double best = 0;
    const double start = now_ns();
    for (int taken = 0; taken < samples || now_ns() - start < window_ns; ++taken) {
        const long before = switches();
        const double t0 = now_ns();
        p = w.run(p, rounds);
        const double ns = (now_ns() - t0) / (rounds * w.loads_per_round);
        ++samples_taken;
        samples_preempted += switches() != before;
        best = taken == 0 ? ns : std::min(best, ns);
    }
    *static_cast<void *volatile *>(&sink) = p;
    munmap(memory, mapped);
    return best;
}

[[noreturn]] void usage(const char *name) {
    std::fprintf(stderr,
                 "usage: %s [-H] [-S stride [-L loads]] [-c passes] [-s samples] [-d sample-ms]\n"
                 "       [-t window-ms] [-m core-MHz] BYTES...\n",
                 name);
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    bool huge = false;
    int samples = 15;
    double sample_ms = 1;
    double window_ms = 100;
    int passes = 3;
    double core_mhz = 0;
    long stride = 0;
    long loads = 16;
    int c;
    while ((c = getopt(argc, argv, "HS:L:c:s:d:t:m:")) != -1) {
        switch (c) {
            case 'S':
                stride = std::atol(optarg);
                break;
            case 'L':
                loads = std::atol(optarg);
                break;
            case 'H':
                huge = true;
                break;
            case 'c':
                passes = std::atoi(optarg);
                break;
            case 's':
                samples = std::atoi(optarg);
                break;
            case 'd':
                sample_ms = std::atof(optarg);
                break;
            case 't':
                window_ms = std::atof(optarg);
                break;
            case 'm':
                core_mhz = std::atof(optarg);
                break;
            default:
                usage(argv[0]);
        }
    }
    const Walk *shape = shaped_walk(loads);
    // A slot holds a pointer, and slots stay aligned for it.
    const bool stride_ok = stride == 0 || (stride >= 8 && stride % 8 == 0);
    if (optind == argc || passes < 1 || samples < 1 || sample_ms <= 0 || window_ms < 0 ||
        !stride_ok || shape == nullptr) {
        usage(argv[0]);
    }
    std::vector<std::size_t> sizes;
    for (int i = optind; i < argc; ++i) {
        const long bytes = std::strtol(argv[i], nullptr, 10);
        if (bytes < static_cast<long>(line) || bytes % line != 0) {
            std::fprintf(stderr, "%s: %s is not a whole number of %zu-byte lines\n", argv[0],
                         argv[i], line);
            return 2;
        }
        if (bytes < 2 * stride) {
            std::fprintf(stderr, "%s: %s holds fewer than two slots of %ld bytes\n", argv[0],
                         argv[i], stride);
            return 2;
        }
        sizes.push_back(static_cast<std::size_t>(bytes));
    }
    const bool measured = core_mhz <= 0;
    if (measured) {
        core_mhz = groundwork::platform::measured_core_rate().mhz;
    }
    std::printf("# core %.1f MHz (%s); pages %s", core_mhz, measured ? "measured" : "given",
                huge ? "huge" : "4K");
    if (stride == 0) {
        std::printf("; random order of the lines\n");
    } else {
        std::printf("; chain by stride %ld bytes, %ld loads per loop iteration\n", stride, loads);
    }
    std::mt19937_64 rng(std::random_device{}());
    // Pass after pass over all the sizes, each with fresh memory and a fresh cycle: a burst
    // of the other tenants that spoils one pass of a size rarely spoils them all.
    std::vector<double> best(sizes.size(), 0.0);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const double ns = latency_ns(sizes[k], huge, samples, sample_ms * 1e6, window_ms * 1e6,
                                         rng, static_cast<std::size_t>(stride), *shape);
            best[k] = pass == 0 ? ns : std::min(best[k], ns);
        }
    }
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::printf("%zu\t%.3f\t%.2f\n", sizes[k], best[k], best[k] * core_mhz / 1000);
    }
    std::printf(
        "# samples during which the thread lost its core, kept (they can only be slower): "
        "%ld of %ld\n",
        samples_preempted, samples_taken);
    return 0;
}
