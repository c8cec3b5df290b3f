// gnuplot scripts, with their data, for the pictures tideplot draws. A script names only
// files of its own directory (the data files and the picture), never a user's path, and
// every text taken from a file reaches it through gnuplot_quoted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "chart.h"
#include "curve.h"
#include "fit_table.h"
#include "levels.h"

namespace tideplot {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The name under which every script renders its picture.
inline constexpr const char *picture_name = "picture.png";

struct Plot {
    std::string script;
    std::vector<std::pair<std::string, std::string>> data;  // file name, content
};

// A chart with its title, as the picture names it. A table of totals (.sum) has the shape and
// unit of a table of maxima, and only its name tells it apart.
struct TitledChart {
    Chart chart;
    std::string title;
    bool total = false;
};

// A loaded-latency curve with its line's name in the picture.
struct TitledCurve {
    Curve curve;
    std::string title;
};

// What gnuplot is given must be drawable: finite figures well inside the range of a double
// (near 1e308 its axis arithmetic overflows). Each returns "" or why the table is not.
std::string undrawable(const Chart &chart);
std::string undrawable(const FitTable &table);
std::string undrawable(const Curve &curve);

// One result file: the bandwidth surface in 3D beside the same as a heat map.
Plot surface_picture(const TitledChart &chart, const std::vector<Cache> &caches, PictureSize size);
// Several result files: one heat map each, on one colour scale.
Plot panels_picture(const std::vector<TitledChart> &charts, const std::vector<Cache> &caches,
                    PictureSize size);
// "" or why the charts cannot share a picture: latency and bandwidth have no common axis.
std::string unmixable(const std::vector<TitledChart> &charts);
// Result files as lines over the working set: bandwidth at stride 1 (or at the first stride
// of a table without stride 1); latency at every stride, on logarithmic axes. Reported levels
// and measured steps are marked per kind of test (one array or two).
Plot lines_picture(const std::vector<TitledChart> &charts, const std::vector<Cache> &caches,
                   PictureSize size);
// The marks that the picture of these charts carries (lines_picture's with `as_lines` or
// for latency, else surface_picture's or panels_picture's), in its words: one text per
// mark, then the sentence on levels beyond the axis; several panels' marks each begin
// with the panel's title and ": ".
std::vector<std::string> picture_marks(const std::vector<TitledChart> &charts,
                                       const std::vector<Cache> &caches, bool as_lines);
// A core-to-core table (.c2c) as a heat map: from the rows' processors to the columns', the
// figure printed in each cell; the diagonal, not measured, is left blank.
Plot heat_map_picture(const TitledChart &chart, PictureSize size);
// Loaded-latency curves overlaid: the chase's nanoseconds per load over the loaders' GB/s,
// both axes from 0, so that the rise where memory saturates keeps its true proportions.
Plot curve_picture(const std::vector<TitledCurve> &curves, PictureSize size);
// A cycles-per-element table: the measured points and the fitted line.
Plot fit_picture(const FitTable &table, PictureSize size);

}  // namespace tideplot
