// A loaded-latency curve (chart.m<test>.p<N>.curve) read back into numbers: one chase's
// nanoseconds per load at each level of load that the other processes put on memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tideplot {

// One level of load. The texts keep the figures as written, so that a copy repeats them
// exactly; the numbers are the same figures.
struct CurveLevel {
    std::string mbps_text, ns_text;
    double mbps = 0;  // the loaders' bandwidth in total
    double ns = 0;    // the chase's nanoseconds per load beside them
};

struct Curve {
    std::string test;                // the label that starts the heading, trimmed ("Random lat")
    std::vector<std::string> notes;  // the "# " lines before the heading, without the "# "
    std::vector<CurveLevel> levels;  // in the file's order: increasing bandwidth
};

struct CurveReading {
    Curve curve;
    std::string error;  // why the text is not a curve; empty when it is
};

// tidewell writes a level for each count of loaders it was asked for, a handful; far more
// is not a curve of its making.
inline constexpr std::size_t largest_levels = 4096;

// Whether the text's heading (its first line that is neither blank nor a note) is a curve's:
// a label, then the columns "MB/s" and "ns". A table's heading names working sets instead, so
// a curve is known by its text whatever the file is called.
bool is_curve(std::string_view text);

// Reads a curve, refusing what tidewell does not write: no levels, a field that is no number,
// other than two fields, a bandwidth below 0 or not finite, a time below 0 or not finite, and
// a bandwidth smaller than the one before it.
CurveReading parse_curve(std::string_view text);

// "mbps,ns", then a line per level with its figures as the file writes them.
std::string curve_csv(const Curve &curve);

// The curve's line in a picture: the test, what the file's name says of the processes ("one
// chase, 3 loaders"), the pages and the working set the notes name ("Random lat, one chase,
// 1 loader, pages 4K, working set 32 M").
std::string curve_title(const Curve &curve, std::string_view path);

}  // namespace tideplot
