// Where a result table shows the machine's cache levels: the working sets at which the
// stride-1 bandwidth steps down, and where each reported level falls between two columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart.h"

namespace tideplot {

// The arrays a test walks at once, each of the labelled size: the copy tests read one
// array and write another, so their real working set is twice the label.
int arrays_of(const Chart &chart);

// A boundary between two neighbouring columns, in the order of growing working sets: the
// last that still runs at a level's speed and the first that does not. Bytes are the real
// working sets (label times arrays).
struct Step {
    std::size_t last_fast = 0, first_slow = 0;  // column indices of the chart
    std::int64_t fast_bytes = 0, slow_bytes = 0;
};

// The steps down of the stride-1 line (the first line in a table without stride 1). Each
// cell is first taken as the median of itself and its two neighbours, so that one low or
// high cell neither makes a step nor hides one; a fall of more than a fifth from one column
// to the next is a step, and of two falls in a row only the deeper is the boundary.
std::vector<Step> measured_steps(const Chart &chart);

// Where a level of `bytes` lies: between the largest column whose real working set fits
// in it and the next. `fits` is then that column and `next` the one after.
struct Placement {
    enum class Where { between, below, beyond } where = Where::between;
    std::size_t fits = 0, next = 0;
};
Placement place_level(const Chart &chart, std::int64_t bytes);

}  // namespace tideplot
