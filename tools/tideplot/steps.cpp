#include "steps.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tideplot {

namespace {

// A level holds its speed within the noise of a shared machine, a few percent either way;
// leaving a cache costs a fifth or more of the speed.
constexpr double flat_band = 1.12;
constexpr double step_fall = 0.8;
// Half the speed lost from one column to the next is more than any slope within a level.
constexpr double cliff_fall = 0.5;
// A cache's end blurs over a few doublings (associativity, sharing, prefetching); a fall
// spread wider than this is a slope, not a step.
constexpr std::size_t widest_transition = 3;
// Latency is timed per load: one load per 64-byte line.
constexpr long elements_per_line = 8;

// The chart's columns from the smallest working set to the largest (-o writes them the
// other way round).
std::vector<std::size_t> by_size(const Chart &chart) {
    std::vector<std::size_t> order(chart.sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return chart.sizes[a].bytes < chart.sizes[b].bytes;
    });
    return order;
}

double median_of_three(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Higher is faster: MB/s as they are, nanoseconds per load as loads per nanosecond. A cell
// that is no speed (0.00 where nothing was measured, below the timer's overhead, not finite)
// is NaN, which belongs to no flat stretch.
double speed_of(const Chart &chart, double cell) {
    if (!(cell > 0) || !std::isfinite(cell)) {
        return NAN;
    }
    return chart.kind.measure == Measure::latency ? 1 / cell : cell;
}

struct Stretch {
    std::size_t first = 0, last = 0;  // positions in size order
    double level = 0;
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : std::sqrt(v[n / 2 - 1] * v[n / 2]);
}

// Flat stretches, taken greedily from the smallest working set on.
std::vector<Stretch> flat_stretches(const std::vector<double> &speed) {
    std::vector<Stretch> out;
    const std::size_t n = speed.size();
    for (std::size_t first = 0; first < n;) {
        if (std::isnan(speed[first])) {
            ++first;
            continue;
        }
        double lo = speed[first], hi = speed[first];
        std::size_t last = first;
        while (last + 1 < n && !std::isnan(speed[last + 1]) &&
               std::max(hi, speed[last + 1]) <= flat_band * std::min(lo, speed[last + 1])) {
            ++last;
            lo = std::min(lo, speed[last]);
            hi = std::max(hi, speed[last]);
        }
        if (last > first) {
            out.push_back(
                {first, last,
                 median_of(std::vector<double>(speed.begin() + first, speed.begin() + last + 1))});
        }
        first = last + 1;
    }
    return out;
}

}  // namespace

const StrideRow &level_row(const Chart &chart) {
    const bool latency = chart.kind.measure == Measure::latency;
    const StrideRow *best = nullptr;
    for (const StrideRow &row : chart.rows) {
        const bool fits = latency ? row.stride >= elements_per_line : row.stride == 1;
        if (fits && (best == nullptr || row.stride < best->stride)) {
            best = &row;
        }
    }
    return best != nullptr ? *best : chart.rows.front();
}

std::vector<Step> measured_steps(const Chart &chart) {
    std::vector<Step> steps;
    if (chart.rows.empty() || chart.sizes.size() < 2) {
        return steps;
    }
    const StrideRow &row = level_row(chart);
    const std::vector<std::size_t> order = by_size(chart);
    const std::size_t n = order.size();
    std::vector<double> raw(n), speed(n);
    for (std::size_t k = 0; k < n; ++k) {
        raw[k] = speed_of(chart, row.cells[order[k]]);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const bool inner = k > 0 && k + 1 < n && !std::isnan(raw[k - 1]) && !std::isnan(raw[k + 1]);
        speed[k] = inner ? median_of_three(raw[k - 1], raw[k], raw[k + 1]) : raw[k];
    }
    const std::vector<Stretch> stretches = flat_stretches(speed);
    const auto arrays = static_cast<std::int64_t>(chart.kind.arrays);
    std::vector<std::pair<std::size_t, std::size_t>> between;  // the columns each step spans
    for (std::size_t s = 0; s + 1 < stretches.size(); ++s) {
        const Stretch &fast = stretches[s], &slow = stretches[s + 1];
        if (slow.first - fast.last - 1 > widest_transition ||
            !(slow.level < step_fall * fast.level) ||
            !(speed[slow.first] < step_fall * speed[fast.last])) {
            continue;
        }
        // The first crossing of the halfway level, or else the deepest fall between them.
        const double halfway = std::sqrt(fast.level * slow.level);
        std::size_t at = fast.last;
        for (std::size_t k = fast.last; k < slow.first; ++k) {
            if (speed[k] >= halfway && speed[k + 1] < halfway) {
                at = k;
                break;
            }
            if (speed[k + 1] / speed[k] < speed[at + 1] / speed[at]) {
                at = k;
            }
        }
        steps.push_back({order[at], order[at + 1], chart.sizes[order[at]].bytes * arrays,
                         chart.sizes[order[at + 1]].bytes * arrays});
        between.push_back({fast.last, slow.first});
    }
    // A cliff between two inner columns (both smoothed, so neither is one odd cell) is a step
    // even where the level beyond it slopes, as latency does within L2.
    for (std::size_t k = 1; k + 2 < n; ++k) {
        const bool taken = std::any_of(between.begin(), between.end(), [&](const auto &b) {
            return b.first <= k && k + 1 <= b.second;
        });
        if (!taken && speed[k + 1] < cliff_fall * speed[k]) {
            steps.push_back({order[k], order[k + 1], chart.sizes[order[k]].bytes * arrays,
                             chart.sizes[order[k + 1]].bytes * arrays});
        }
    }
    std::sort(steps.begin(), steps.end(),
              [](const Step &a, const Step &b) { return a.fast_bytes < b.fast_bytes; });
    return steps;
}

Placement place_level(const Chart &chart, std::int64_t bytes) {
    const std::vector<std::size_t> order = by_size(chart);
    const auto arrays = static_cast<std::int64_t>(chart.kind.arrays);
    std::size_t fitting = 0;
    while (fitting < order.size() && chart.sizes[order[fitting]].bytes * arrays <= bytes) {
        ++fitting;
    }
    if (fitting == 0) {
        return {Placement::Where::below};
    }
    if (fitting == order.size()) {
        return {Placement::Where::beyond};
    }
    return {Placement::Where::between, order[fitting - 1], order[fitting]};
}

}  // namespace tideplot
