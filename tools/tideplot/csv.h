// A result table as CSV for a spreadsheet or a data frame: one record per cell.
#pragma once

#include <string>

#include "chart.h"

namespace tideplot {

// "bytes,stride,mbps" ("bytes,stride,ns" for latency), then one line per cell in the file's
// order (stride line by stride line): the working set in bytes (of one array), the stride in
// elements of 8 bytes, and the figure exactly as the file writes it.
std::string chart_csv(const Chart &chart);

}  // namespace tideplot
