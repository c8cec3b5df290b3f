#include "steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <numeric>

namespace tideplot {

namespace {

// Speeds are compared as logarithms: a ratio of speeds is a difference, and a level's
// median or a line through several levels treats a fall and a rise of one ratio alike.
// A level holds its speed within the noise of a shared machine, a few percent either way;
// leaving a cache costs a fifth or more of the speed.
const double flat_band = std::log(1.12);
const double step_fall = -std::log(0.8);
// Half the speed lost from one column to the next is more than any slope within a level.
const double cliff_fall = -std::log(0.5);
// A cache's end blurs over a few doublings (associativity, sharing, prefetching); a fall
// spread wider than this is a slope, not a step.
constexpr std::size_t widest_transition = 3;
// The columns of each level, next to a fall, that say whether the fall is a step or part
// of a slope through both levels.
constexpr std::size_t level_reach = 4;
// Two levels must describe their cells this much better than one line through them (in
// squared residuals): noise of a few percent on a smooth slide leaves a pair of cells
// flat now and then, but seldom the cells on both sides of a fall.
constexpr double jump_margin = 3;
// The line latency is timed by when the file does not say it.
constexpr long usual_line_bytes = 64;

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
    double level = 0;                 // the median of its logarithms
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Flat stretches of logarithms, taken greedily from the smallest working set on.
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
               std::max(hi, speed[last + 1]) - std::min(lo, speed[last + 1]) <= flat_band) {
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

// Whether the cells of two stretches next to the fall between them lie on two levels
// rather than on one slope: a smooth slide with noise breaks into short flat stretches
// that fall from one to the next as much as a step does, but a line through them fits.
bool is_jump(const std::vector<double> &speed, const Stretch &fast, const Stretch &slow) {
    std::vector<std::pair<double, double>> cells;  // column, logarithm
    double level_misfit = 0;
    for (const auto &[from, to] :
         {std::pair{fast.last + 1 - std::min(level_reach, fast.last + 1 - fast.first),
                    fast.last + 1},
          std::pair{slow.first, slow.first + std::min(level_reach, slow.last + 1 - slow.first)}}) {
        double sum = 0;
        for (std::size_t k = from; k < to; ++k) {
            sum += speed[k];
        }
        const double mean = sum / static_cast<double>(to - from);
        for (std::size_t k = from; k < to; ++k) {
            level_misfit += (speed[k] - mean) * (speed[k] - mean);
            cells.emplace_back(static_cast<double>(k), speed[k]);
        }
    }
    double mx = 0, my = 0;
    for (const auto &[x, y] : cells) {
        mx += x;
        my += y;
    }
    mx /= static_cast<double>(cells.size());
    my /= static_cast<double>(cells.size());
    double sxx = 0, sxy = 0;
    for (const auto &[x, y] : cells) {
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    const double slope = sxy / sxx;
    double line_misfit = 0;
    for (const auto &[x, y] : cells) {
        const double r = y - my - slope * (x - mx);
        line_misfit += r * r;
    }
    if (!(line_misfit > jump_margin * level_misfit)) {
        return false;
    }
    // Two cells a side cannot show a slope: between such levels only a steep fall is a step.
    const bool two_cells_each = fast.last - fast.first == 1 && slow.last - slow.first == 1;
    return !two_cells_each || speed[fast.last] - speed[slow.first] >
                                  step_fall * static_cast<double>(slow.first - fast.last);
}

// Where a step between two stretches lies: the last column whose own cell is nearer the
// fast level than the slow one (a fall over several columns is one step, at its middle).
// The cells are taken as measured: one odd cell just before the fall, which smoothing
// would carry a column along, stays on its side of it.
std::size_t boundary(const std::vector<double> &raw, const Stretch &fast, const Stretch &slow) {
    // Precision of a tie: a cell exactly halfway belongs to the fast level.
    constexpr double tie = 1e-9;
    std::size_t at = fast.last;
    double best = INFINITY;
    for (std::size_t p = fast.last; p < slow.first; ++p) {
        double misfit = 0;
        for (std::size_t k = fast.last + 1; k < slow.first; ++k) {
            if (!std::isnan(raw[k])) {
                misfit += std::fabs(raw[k] - (k <= p ? fast.level : slow.level));
            }
        }
        if (misfit <= best + tie) {
            at = p;
            best = std::min(best, misfit);
        }
    }
    return at;
}

// The elements of 8 bytes in the line the file's latency was timed by.
long line_elements(const Chart &chart) {
    for (const std::string &note : chart.notes) {
        // tidewell's note, and nothing more: it prints again as the very note.
        long bytes = 0;
        std::array<char, 64> again{};
        if (std::sscanf(note.c_str(), tidewell::line_note, &bytes) == 1 && bytes >= 8 &&
            std::snprintf(again.data(), again.size(), tidewell::line_note, bytes) > 0 &&
            note == again.data()) {
            return bytes / 8;
        }
    }
    return usual_line_bytes / 8;
}

}  // namespace

const StrideRow &level_row(const Chart &chart) {
    const bool latency = chart.kind.measure == Measure::latency;
    const long line = line_elements(chart);
    const StrideRow *best = nullptr;
    for (const StrideRow &row : chart.rows) {
        const bool fits = latency ? row.stride >= line : row.stride == 1;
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
        raw[k] = std::log(speed_of(chart, row.cells[order[k]]));
    }
    for (std::size_t k = 0; k < n; ++k) {
        const bool inner = k > 0 && k + 1 < n && !std::isnan(raw[k - 1]) && !std::isnan(raw[k + 1]);
        speed[k] = inner ? median_of_three(raw[k - 1], raw[k], raw[k + 1]) : raw[k];
    }
    const std::vector<Stretch> stretches = flat_stretches(speed);
    const auto arrays = static_cast<std::int64_t>(chart.kind.arrays);
    const auto step_at = [&](std::size_t k) {
        return Step{order[k], order[k + 1], chart.sizes[order[k]].bytes * arrays,
                    chart.sizes[order[k + 1]].bytes * arrays};
    };
    std::vector<std::pair<std::size_t, std::size_t>> between;  // the columns each step spans
    for (std::size_t s = 0; s + 1 < stretches.size(); ++s) {
        const Stretch &fast = stretches[s], &slow = stretches[s + 1];
        if (slow.first - fast.last - 1 > widest_transition ||
            !(fast.level - slow.level > step_fall) ||
            !(speed[fast.last] - speed[slow.first] > step_fall) || !is_jump(speed, fast, slow)) {
            continue;
        }
        steps.push_back(step_at(boundary(raw, fast, slow)));
        between.push_back({fast.last, slow.first});
    }
    // A cliff between two inner columns (both smoothed, so neither is one odd cell) is a step
    // even where the level beyond it slopes, as latency does within L2.
    for (std::size_t k = 1; k + 2 < n; ++k) {
        const bool taken = std::any_of(between.begin(), between.end(), [&](const auto &b) {
            return b.first <= k && k + 1 <= b.second;
        });
        if (!taken && speed[k] - speed[k + 1] > cliff_fall) {
            steps.push_back(step_at(k));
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
