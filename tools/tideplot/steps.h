// Where a result table shows the machine's cache levels: the working sets at which the
// curve turns from one level to the next (bandwidth falls, latency rises), and where each
// reported level falls between two columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart.h"

namespace tideplot {

// The line whose levels the steps are read from: for bandwidth stride 1, where every
// element of a fetched line is used; for latency the smallest stride of one load per cache
// line or more, so that no load hits the line of the one before (the line of a note
// "line 64 bytes", else 64 bytes: 8 elements). A table without such a line gives its first.
const StrideRow &level_row(const Chart &chart);

// A boundary between two neighbouring columns, in the order of growing working sets: the
// last that still runs at a level's speed and the first that does not. Bytes are the real
// working sets (label times the test's arrays).
struct Step {
    std::size_t last_fast = 0, first_slow = 0;  // column indices of the chart
    std::int64_t fast_bytes = 0, slow_bytes = 0;
};

// The steps of level_row. A step is a fall of speed (bandwidth, or loads per nanosecond)
// from one flat stretch to the next:
// - each inner cell is first taken as the median of itself and its two neighbours, so that
//   one odd cell inside a level is passed over (a cell with no speed, such as 0.00, belongs
//   to no level and is not smoothed into one);
// - a flat stretch is two or more neighbouring columns within 12 % of each other, so a lone
//   cell at either end of the table, however odd, is never a level;
// - a step joins two stretches at most three columns apart whose levels (medians) and whose
//   facing ends both differ by more than a fifth, and whose cells (up to four a side) two
//   levels describe three times better than one line through them: a smooth slide with a
//   few percent of noise breaks into short stretches a fifth apart, but a line fits it.
//   Between two stretches of two cells each the fall must also be steep, a fifth or more
//   per column, since two cells cannot show a slope;
// - it lies after the last column whose own cell, as measured, is nearer the faster level
//   (halfway on a logarithmic scale), so that a fall spread over several columns is one
//   step, at its middle, and an odd cell before the fall does not move it;
// - and a fall to less than half from one inner column to the next (a cliff) is a step too,
//   even where the level after it slopes (latency does within L2).
std::vector<Step> measured_steps(const Chart &chart);

// Where a level of `bytes` lies: between the largest column whose real working set fits
// in it and the next. `fits` is then that column and `next` the one after.
struct Placement {
    enum class Where { between, below, beyond } where = Where::between;
    std::size_t fits = 0, next = 0;
};
Placement place_level(const Chart &chart, std::int64_t bytes);

}  // namespace tideplot
