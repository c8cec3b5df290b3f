// The cycles-per-element table that find_elemcost_full prints at verbosity 2 or more:
//   Cnt     0   <count>...
//   Cycs.       <cycles>...
//   Interp. <intercept> <fitted cycles>...
//   elemcost <slope> ovhd <intercept> avgerr <e> maxerr <e>   (the summary line)
// cells separated by tabs, one column per sample after the column for count 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tideplot {

// find_elemcost_full measures as many counts as its caller asks, tens to hundreds in
// practice; gnuplot takes seconds for each hundred thousand points.
inline constexpr std::size_t largest_samples = 100000;

struct FitTable {
    std::vector<double> counts;
    std::vector<double> cycles;
    std::vector<double> fitted;  // the line at each count
    double intercept = 0;
    double slope = 0;
    // The summary line's figures as printed; empty when the input has no summary line.
    std::string slope_text, overhead_text, avgerr_text, maxerr_text;
};

struct FitReading {
    FitTable table;
    std::string error;
};

// Reads the first table in the text; lines around it (a program's other output) are
// passed over.
FitReading parse_fit_table(std::string_view text);

}  // namespace tideplot
