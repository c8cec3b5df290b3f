/*
 * Times a random pointer chase over working sets that double in size and takes the sizes where the
 * time per load jumps as cache levels. measured_latencies builds one chain per size inside a
 * single region and times it with chase_ns. latency_steps turns that table into step sizes, and
 * measured_levels keeps the first three.
 */
#include "measured_caches.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "chain.h"
#include "working_sets.h"

namespace facts {

namespace {

namespace latency = tidewell::latency;
namespace placement = tidewell::placement;

// A sample lasts about this long: well under a timer tick, so most hold no interrupt.
constexpr double sample_ns = 200e3;
constexpr int samples = 12;
// Loads before the first sample: a lap of a small set, enough of a large one to fill the
// caches with it.
constexpr std::int64_t longest_warm_up = std::int64_t{1} << 17;
constexpr std::uint64_t seed = 0x6d616368696e65;

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// `at` is moved on, so the next walk continues the chase where this one stopped and the set stays
// warm.
double walk_ns(const void *&at, long rounds) {
    const double t0 = now_ns();
    at = chase_walk(at, rounds);
    return now_ns() - t0;
}

// The fastest of the samples, in nanoseconds per load.
double chase_ns(const void *start, std::int64_t loads_per_lap) {
    const void *at = start;
    // A lap of 1000 loads warms with 1000 loads; a larger set warms with 2^17 loads. Either way at
    // least one round runs.
    const std::int64_t warm = std::min(loads_per_lap, longest_warm_up);
    walk_ns(at, static_cast<long>(std::max<std::int64_t>(1, warm / latency::loads_per_round)));
    long rounds = 16;
    // Doubling stops once a walk takes 50 µs (a quarter of a sample) or at 2^24 rounds; the final
    // factor of four then aims at about 200 µs per sample.
    while (walk_ns(at, rounds) < sample_ns / 4 && rounds < (1L << 24)) {
        rounds *= 2;
    }
    rounds *= 4;
    double best = walk_ns(at, rounds);
    for (int s = 1; s < samples; ++s) {
        best = std::min(best, walk_ns(at, rounds));
    }
    return best / (static_cast<double>(rounds) * latency::loads_per_round);
}

}  // namespace

std::vector<LatencyPoint> measured_latencies(std::int64_t smallest, std::int64_t largest,
                                             std::int64_t line_bytes) {
    std::vector<LatencyPoint> table;
    if (smallest <= 0 || line_bytes <= 0 || line_bytes % sizeof(void *) != 0) {
        return table;
    }
    // One region of the largest size holds every set in turn, each chain laid from its start.
    const placement::Region region(static_cast<std::size_t>(largest), true);
    if (region.data() == nullptr) {
        return table;
    }
    const auto slot = static_cast<std::size_t>(line_bytes);
    for (std::int64_t bytes = smallest; bytes <= largest; bytes *= 2) {
        const auto size = static_cast<std::size_t>(bytes);
        // Each size gets its own order from seed ^ size; a size whose chain cannot be built is
        // left out of the table.
        const void *start = latency::random_chain(region.data(), size, slot, seed ^ size);
        if (start != nullptr) {
            table.push_back({bytes, chase_ns(start, static_cast<std::int64_t>(
                                                        latency::chain_length(size, slot)))});
        }
    }
    return table;
}

std::vector<std::int64_t> latency_steps(const std::vector<LatencyPoint> &table) {
    std::vector<std::int64_t> steps;
    std::size_t i = 0;
    while (i + 1 < table.size()) {
        // A run of rises from table[i] to table[end].
        std::size_t end = i;
        while (end + 1 < table.size() && table[end].ns > 0.0 &&
               table[end + 1].ns > steep * table[end].ns) {
            ++end;
        }
        if (end == i) {
            ++i;
            continue;
        }
        // The step lies at the run's geometric middle: from 1 ns to 16 ns the middle is 4 ns, and
        // the last size before `end` at or under 4 ns is taken.
        if (table[end].ns > step_rise * table[i].ns) {
            const double middle = std::sqrt(table[i].ns * table[end].ns);
            std::size_t fits = i;
            while (fits + 1 < end && table[fits + 1].ns <= middle) {
                ++fits;
            }
            steps.push_back(table[fits].bytes);
        }
        i = end;
    }
    return steps;
}

MeasuredLevels measured_levels(const std::vector<std::int64_t> &steps) {
    MeasuredLevels levels;
    // Steps beyond the third are dropped; missing levels keep their defaults.
    for (std::size_t k = 0; k < steps.size() && k < 3; ++k) {
        levels.bytes[k] = steps[k];
    }
    return levels;
}

}  // namespace facts
