// How long a cache line takes to pass between two processors: the reference that tidewell's
// hand-over is held against. It shares no code with it (threads instead of processes, its
// own pinning, its own clock, its own loops written as instructions), so that a fault in one
// cannot hide in both.
//
//   c2c_reference [-s samples] [-d sample-us] FROM TO [FROM TO]...
//
// For every ordered pair: the calling thread pinned to FROM and a second thread pinned to TO
// take turns to advance one 64-bit counter, alone in an aligned pair of cache lines; FROM
// writes odd values and waits for TO to make them even. Three kinds of write:
//   plain     a plain store, which the other side's spinning load sees
//   locked    a locked increment
//   exchange  an exchange with the next value
// The waiting side always spins on a plain load. A figure is half the best round trip over
// at least -s samples (default 300), each a batch of round trips of about -d microseconds
// (default 40; well under a timer tick), timed with the monotonic clock.
//
// Output: a comment line, then per pair: FROM TO and the one-way nanoseconds of each kind.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The bit that tells the answering thread to stop.
constexpr std::uint64_t stop_bit = std::uint64_t{1} << 63;

struct alignas(128) Counter {
    volatile std::uint64_t value;
};
static_assert(sizeof(Counter) == 128);

enum Kind { plain, locked, exchange };
constexpr const char *kind_names[] = {"plain", "locked", "exchange"};

// The write that advances the counter from %rax (its value now) in each kind; %rdx is free.
#define WRITE_PLAIN "leaq 1(%%rax), %%rdx\n\tmovq %%rdx, (%[c])\n\t"
#define WRITE_LOCKED "lock incq (%[c])\n\t"
#define WRITE_EXCHANGE "leaq 1(%%rax), %%rdx\n\txchgq %%rdx, (%[c])\n\t"

// `rounds` round trips from the even value `at`; returns the even value after the last.
#define PING(name, write)                                           \
    std::uint64_t name(Counter *c, std::uint64_t at, long rounds) { \
        __asm__ __volatile__(                                       \
            "1:\n\t"                                                \
            "movq %[at], %%rax\n\t" write                           \
            "addq $2, %[at]\n"                                      \
            "2:\n\t"                                                \
            "cmpq (%[c]), %[at]\n\t"                                \
            "jne 2b\n\t"                                            \
            "decq %[n]\n\t"                                         \
            "jnz 1b"                                                \
            : [at] "+r"(at), [n] "+r"(rounds)                       \
            : [c] "r"(c)                                            \
            : "rax", "rdx", "memory", "cc");                        \
        return at;                                                  \
    }

// Answers every odd value with the next, from the even value `mine`, until the stop bit.
#define ANSWER(name, write)                     \
    void name(Counter *c, std::uint64_t mine) { \
        __asm__ __volatile__(                   \
            "1:\n\t"                            \
            "movq (%[c]), %%rax\n\t"            \
            "cmpq %%rax, %[mine]\n\t"           \
            "je 1b\n\t"                         \
            "btq $63, %%rax\n\t"                \
            "jc 3f\n\t" write                   \
            "leaq 1(%%rax), %[mine]\n\t"        \
            "jmp 1b\n"                          \
            "3:"                                \
            : [mine] "+r"(mine)                 \
            : [c] "r"(c)                        \
            : "rax", "rdx", "memory", "cc");    \
    }

PING(ping_plain, WRITE_PLAIN)
PING(ping_locked, WRITE_LOCKED)
PING(ping_exchange, WRITE_EXCHANGE)
ANSWER(answer_plain, WRITE_PLAIN)
ANSWER(answer_locked, WRITE_LOCKED)
ANSWER(answer_exchange, WRITE_EXCHANGE)

using Ping = std::uint64_t (*)(Counter *, std::uint64_t, long);
using Answer = void (*)(Counter *, std::uint64_t);
constexpr Ping pings[] = {ping_plain, ping_locked, ping_exchange};
constexpr Answer answers[] = {answer_plain, answer_locked, answer_exchange};

bool pin(pthread_t thread, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

[[noreturn]] void give_up(const char *what, int cpu) {
    std::fprintf(stderr, "c2c_reference: %s %d\n", what, cpu);
    std::exit(1);
}

double elapsed_ns(Ping ping, Counter *c, std::uint64_t &at, long rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    at = ping(c, at, rounds);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

double one_way_ns(int from, int to, Kind kind, int samples, double sample_ns) {
    Counter *c = new Counter{};
    std::atomic<int> answerer_ready{0};
    std::atomic<int> answerer_cpu{-1};
    std::thread answerer([&] {
        if (!pin(pthread_self(), to)) {
            answerer_ready.store(-1);
            return;
        }
        answerer_ready.store(1);
        answers[kind](c, 0);
        answerer_cpu.store(sched_getcpu());
    });
    while (answerer_ready.load() == 0) {
    }
    if (answerer_ready.load() < 0) {
        answerer.join();
        give_up("cannot pin a thread to processor", to);
    }
    std::uint64_t at = 0;
    // Untimed round trips until both sides run at full speed, then batches growing until
    // one takes a quarter of a sample.
    at = pings[kind](c, at, 1000);
    long rounds = 8;
    while (elapsed_ns(pings[kind], c, at, rounds) < sample_ns / 4 && rounds < (1L << 24)) {
        rounds *= 2;
    }
    rounds *= 4;
    double best = 1e300;
    for (int k = 0; k < samples; ++k) {
        best = std::min(best, elapsed_ns(pings[kind], c, at, rounds));
    }
    c->value = stop_bit;
    answerer.join();
    delete c;
    if (sched_getcpu() != from) {
        give_up("the timing thread left processor", from);
    }
    if (answerer_cpu.load() != to) {
        give_up("the answering thread left processor", to);
    }
    return best / static_cast<double>(rounds) / 2;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: c2c_reference [-s samples] [-d sample-us] FROM TO [FROM TO]...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    int samples = 300;
    double sample_us = 40;
    int opt;
    while ((opt = getopt(argc, argv, "s:d:")) != -1) {
        if (opt == 's') {
            samples = std::atoi(optarg);
        } else if (opt == 'd') {
            sample_us = std::atof(optarg);
        } else {
            usage();
        }
    }
    const int pairs = (argc - optind) / 2;
    if (samples < 1 || !(sample_us > 0) || pairs < 1 || (argc - optind) % 2 != 0) {
        usage();
    }
    std::vector<int> cpus;
    for (int k = optind; k < argc; ++k) {
        char *end;
        const long cpu = std::strtol(argv[k], &end, 10);
        if (*end != '\0' || end == argv[k] || cpu < 0 || cpu >= CPU_SETSIZE) {
            usage();
        }
        cpus.push_back(static_cast<int>(cpu));
    }
    std::printf("# one-way ns, half the best round trip of %d samples of about %.0f us: from to",
                samples, sample_us);
    for (const char *name : kind_names) {
        std::printf(" %s", name);
    }
    std::printf("\n");
    for (int p = 0; p < pairs; ++p) {
        const int from = cpus[2 * p];
        const int to = cpus[2 * p + 1];
        if (from == to) {
            usage();
        }
        if (!pin(pthread_self(), from)) {
            give_up("cannot pin a thread to processor", from);
        }
        std::printf("%d %d", from, to);
        for (Kind kind : {plain, locked, exchange}) {
            std::printf(" %.2f", one_way_ns(from, to, kind, samples, sample_us * 1000));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
