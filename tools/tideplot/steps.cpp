#include "steps.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace tideplot {

namespace {

// A level holds its speed within the noise of a shared machine, a few percent; leaving a
// cache costs a fifth or more of the bandwidth.
constexpr double step_fall = 0.8;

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

}  // namespace

int arrays_of(const Chart &chart) {
    return chart.test == "Load copy" || chart.test == "Copy store" ? 2 : 1;
}

std::vector<Step> measured_steps(const Chart &chart) {
    std::vector<Step> steps;
    if (chart.rows.empty() || chart.sizes.size() < 2) {
        return steps;
    }
    const auto one = std::find_if(chart.rows.begin(), chart.rows.end(),
                                  [](const StrideRow &r) { return r.stride == 1; });
    const StrideRow &row = one != chart.rows.end() ? *one : chart.rows.front();
    const std::vector<std::size_t> order = by_size(chart);
    const std::size_t n = order.size();
    std::vector<double> level(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double here = row.mbps[order[k]];
        level[k] = k == 0 || k + 1 == n
                       ? here
                       : median_of_three(row.mbps[order[k - 1]], here, row.mbps[order[k + 1]]);
    }
    const auto fall = [&](std::size_t k) { return level[k] > 0 ? level[k + 1] / level[k] : 1; };
    const int arrays = arrays_of(chart);
    for (std::size_t k = 0; k + 1 < n;) {
        if (!(fall(k) < step_fall)) {
            ++k;
            continue;
        }
        // Falls in a row are one level left over several columns: the deepest is the step.
        std::size_t deepest = k;
        for (; k + 1 < n && fall(k) < step_fall; ++k) {
            deepest = fall(k) < fall(deepest) ? k : deepest;
        }
        steps.push_back({order[deepest], order[deepest + 1],
                         chart.sizes[order[deepest]].bytes * arrays,
                         chart.sizes[order[deepest + 1]].bytes * arrays});
    }
    return steps;
}

Placement place_level(const Chart &chart, std::int64_t bytes) {
    const std::vector<std::size_t> order = by_size(chart);
    const int arrays = arrays_of(chart);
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
