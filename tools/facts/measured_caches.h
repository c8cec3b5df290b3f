// The cache levels this process really gets: where a random chase through growing working
// sets gets slower. A guest may be told of a host's whole last level (sysconf has said
// 508 MiB where the loads slowed past 8 MiB); the chase says what the loads see.
#pragma once

#include <cstdint>
#include <vector>

namespace facts {

// Nanoseconds per dependent load over a working set of `bytes`.
struct LatencyPoint {
    std::int64_t bytes = 0;
    double ns = 0.0;
};

// The chase over every power of two from `smallest` to `largest` bytes: one line of
// `line_bytes` a load, the lines in a random single cycle, on huge pages where the kernel
// gives them (a 4 KiB page per load would add the page walks to the loads). Each size is
// the fastest of many samples far shorter than a timer tick. Sizes it cannot map are left
// out.
std::vector<LatencyPoint> measured_latencies(std::int64_t smallest, std::int64_t largest,
                                             std::int64_t line_bytes);

// Where the table steps up, in order of growing sets: for each step the last working set
// that still runs at the speed before it. A step is a run of neighbouring sizes each slower
// than the one before by more than `steep`, whose whole rise exceeds `step_rise`: leaving a
// cache costs that much, while noise and the slow slide of a level shared with other
// programs (a few per cent a size) do not. It lies where the curve passes halfway (on a
// logarithmic scale) from the speed before the run to the speed after it, so that a rise
// spread over two or three sizes is one step, at its middle.
inline constexpr double steep = 1.25;
inline constexpr double step_rise = 1.5;
std::vector<std::int64_t> latency_steps(const std::vector<LatencyPoint> &table);

// The sizes of L1d, L2 and L3 as the steps give them, in that order; 0 where no step was
// found.
struct MeasuredLevels {
    std::int64_t bytes[3] = {0, 0, 0};
};
MeasuredLevels measured_levels(const std::vector<std::int64_t> &steps);

}  // namespace facts
