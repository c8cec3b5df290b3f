// How long a cache line takes to pass from one processor to another: two processes pinned
// to the pair hand a counter back and forth through one line of shared memory, and the
// hand-over is half the best round trip.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tidewell::handover {

// The pairs are those of the first processors of the affinity mask, at most this many.
inline constexpr int max_processors = 64;

// The first max_processors of the calling process's affinity mask, in increasing order;
// empty when the mask cannot be read.
std::vector<int> processors();

// The first max_processors of `mask` (processor numbers in increasing order).
std::vector<int> first_processors(const std::vector<int> &mask);

struct Settings {
    // The time-stamp counter's ticks per microsecond: the run's clock rate, as the chase
    // converts its ticks with it.
    double tsc_mhz = 0;
    // A pair's figure is the best of this many samples of about sample_us each. A sample
    // is a batch of round trips, well under a timer tick, so that most samples hold no
    // interrupt; anything else on the pair's processors only ever makes a sample slower.
    int samples = 200;
    double sample_us = 50;
};

// One ordered pair: nanoseconds of one hand-over, or why there is no figure.
struct Measured {
    double ns = 0;
    std::string failure;  // empty when ns is a measurement
    bool ok() const { return failure.empty(); }
};

// Measures the hand-over from processor `from` to processor `to`: the process on `from`
// writes the counter and times the round trips, the one on `to` answers. Both must be
// distinct processors of the affinity mask. The caller's own affinity is left alone.
Measured measure_pair(int from, int to, const Settings &settings);

// Every ordered pair of `cpus`: ns[i * n + j] is the hand-over from cpus[i] to cpus[j], the
// diagonal 0. On the first pair that fails, the matrix stops and says which pair and why.
struct Matrix {
    std::vector<int> cpus;
    std::vector<double> ns;
    std::string failure;
    bool ok() const { return failure.empty(); }
    double at(std::size_t from, std::size_t to) const { return ns[from * cpus.size() + to]; }
};
Matrix measure_matrix(const std::vector<int> &cpus, const Settings &settings);

// Ends and reaps the two processes of the pair being measured, if any. Async-signal-safe:
// a caller that is ending by a signal calls it, so that its children do not outlive it
// unreaped (each also dies with its parent, but is then left to whoever adopts it).
void end_sides();

}  // namespace tidewell::handover

extern "C" {
// The timed side: `rounds` round trips from the counter's even value `at`, each a store of
// at + 1 and a spin until the other side has written at + 2. Returns the counter's value
// after the last one.
std::uint32_t handover_ping(std::atomic<std::uint32_t> *counter, std::uint32_t at, long rounds);

// The answering side: from its own last value `mine`, waits for the counter to change; an
// odd value is answered with the next, an even one (other than its own) ends it.
void handover_answer(std::atomic<std::uint32_t> *counter, std::uint32_t mine);
}
