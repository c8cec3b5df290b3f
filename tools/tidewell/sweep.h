// The shape of one sweep, shared by the sweep that measures it and the analysis that
// reads it back: which strides and sizes run, how often, and how many bytes that moves.
#pragma once

#include <cstdint>

#include "memparm.h"

namespace tidewell {

// b reaches this far beyond its used elements; the two-array kernels may use the slack.
inline constexpr std::int64_t b_slack_bytes = 8192;

// Strides run: from the front of strdr up to its end marker or mxstrds entries.
int stride_count(const memparm &p);
// Stride lines of the test's table: the strides run, or one for a test that walks lines.
int stride_rows(const memparm &p);
// Working-set sizes run: minsize doubled while it stays at or below mxsize.
int size_count(const memparm &p);
// The working set of size row `row` (from 1), in elements.
std::int64_t size_of_row(const memparm &p, int row);
// Kernel iterations for a working set of `size` elements with base count mxiters.
int iterations_for(int size, int mxiters);
// Bytes one kernel call moves: floor(size / stride) * stride elements per iteration.
// Wide enough for every product the driver's accepted options allow.
std::int64_t bytes_moved(int size, int stride, int iters);
// Row 0 (strides) and column 0 (sizes in bytes) of a result matrix.
void fill_labels(results_matrix m, const memparm &p);

}  // namespace tidewell
