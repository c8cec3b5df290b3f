#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numeric>
#include <span>
#include <string_view>

#include "gnuplot.h"
#include "steps.h"

namespace tideplot {

namespace {

std::string num(double v) {
    if (!std::isfinite(v)) {
        return "NaN";  // gnuplot leaves the point out
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Text from a file (a test's label, a note) is drawn at most this long, so that a long note
// neither squeezes the plot beside the key nor runs across the picture.
constexpr std::size_t longest_key = 48;
constexpr std::size_t longest_title = 100;
// A curve's key sits inside the plot, above the flat stretch where nothing is drawn, and its
// names tell runs apart only at their ends (pages, working set): a title's length.
constexpr std::size_t longest_curve_key = longest_title;

// The text, or its first characters and an ellipsis, at most `longest` bytes in all; a
// UTF-8 character is not cut.
std::string bounded(const std::string &text, std::size_t longest) {
    constexpr std::string_view ellipsis = "\u2026";
    if (text.size() <= longest) {
        return text;
    }
    std::size_t end = longest - ellipsis.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + std::string(ellipsis);
}

// A style of its own for each line of a picture: eight colours, then the same colours
// dashed, then dotted, each with a point shape of its own.
std::string line_style(std::size_t k) {
    static constexpr const char *colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                              "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};
    static constexpr int dashes[] = {1, 2, 3};
    static constexpr int points[] = {7, 5, 9, 11, 13, 1, 2, 3, 4, 6, 8, 10};
    constexpr std::size_t n = std::size(colours);
    return "lw 2 ps 0.8 lc rgb '" + std::string(colours[k % n]) + "' dt " +
           std::to_string(dashes[k / n % std::size(dashes)]) + " pt " +
           std::to_string(points[k % std::size(points)]);
}

std::string header(PictureSize size) {
    return "set terminal pngcairo size " + std::to_string(size.width) + "," +
           std::to_string(size.height) + " noenhanced font 'sans,10'\n" + "set output '" +
           picture_name + "'\n" +
           "set encoding utf8\n"
           "set palette rgbformulae 33,13,10\n";
}

// Where the columns of a chart lie on the working-set axis: at log2 of their bytes. The
// reader has checked that neighbouring columns double (or halve), so each is one step wide.
struct Columns {
    std::vector<double> x, lo, hi;  // centre and extent of each column's cells
};

Columns columns_of(const Chart &chart) {
    Columns c;
    for (const WorkingSet &s : chart.sizes) {
        const double x = std::log2(static_cast<double>(s.bytes));
        c.x.push_back(x);
        c.lo.push_back(x - 0.5);
        c.hi.push_back(x + 0.5);
    }
    return c;
}

std::string xtics(const Chart &chart, const Columns &c, const char *placing) {
    std::string s = "set xtics (";
    for (std::size_t k = 0; k < chart.sizes.size(); ++k) {
        s += (k ? ", " : "") + gnuplot_quoted(chart.sizes[k].label) + " " + num(c.x[k]);
    }
    return s + ") " + placing + "\n";
}

// Upright labels fit under the slanted axis of a surface; a flat axis needs them slanted.
constexpr const char *upright = "norotate offset 0,-0.3";
constexpr const char *slanted = "rotate by 45 right offset 0,0";

std::string ytics(const Chart &chart) {
    std::string s = "set ytics (";
    for (std::size_t k = 0; k < chart.rows.size(); ++k) {
        s += (k ? ", " : "") + gnuplot_quoted(std::to_string(chart.rows[k].stride)) + " " +
             std::to_string(k);
    }
    return s + ")\n";
}

// The lines drawn across the working-set axis, each between two columns: the levels the
// system reports, and the steps the table itself shows. Levels the axis does not reach
// are a sentence instead.
struct Mark {
    double x = 0;
    std::string text;
    bool measured = false;
};

struct Marks {
    std::vector<Mark> on_axis;
    std::string beyond;
};

// "reported L1d 48 K lies", "reported L2 1 M and L3 8 M lie", ...
std::string levels_sentence(const std::vector<std::string> &levels, const char *where) {
    if (levels.empty()) {
        return {};
    }
    std::string s = "reported " + levels[0];
    for (std::size_t k = 1; k < levels.size(); ++k) {
        s += (k + 1 == levels.size() ? " and " : ", ") + levels[k];
    }
    return s + (levels.size() == 1 ? " lies " : " lie ") + where;
}

Marks cache_marks(const Chart &chart, const Columns &c, const std::vector<Cache> &caches) {
    Marks m;
    std::vector<std::string> below, beyond;
    for (const Cache &cache : caches) {
        const std::string level = cache.name + " " + size_text(cache.bytes);
        const Placement p = place_level(chart, cache.bytes);
        if (p.where == Placement::Where::between) {
            m.on_axis.push_back({(c.x[p.fits] + c.x[p.next]) / 2, "reported " + level, false});
        } else {
            (p.where == Placement::Where::below ? below : beyond).push_back(level);
        }
    }
    const std::string under = levels_sentence(below, "below the smallest working set");
    const std::string over = levels_sentence(beyond, "beyond the largest working set");
    m.beyond = under + (under.empty() || over.empty() ? "" : "; ") + over;
    for (const Step &step : measured_steps(chart)) {
        m.on_axis.push_back(
            {(c.x[step.last_fast] + c.x[step.first_slow]) / 2,
             "measured step " + size_text(step.fast_bytes) + " | " + size_text(step.slow_bytes),
             true});
    }
    return m;
}

// Reported levels dashed in black in front of measured steps, which are wide and pale red
// behind the data: where a level and a step fall between the same two columns, both lines
// are seen.
std::string mark_style(const Mark &mark) {
    return mark.measured ? "nohead dt 1 lw 5 lc rgb '#70b00000' back"
                         : "nohead dt 2 lw 2 lc rgb 'black' front";
}

// Bandwidths of every chart, for one colour scale.
struct Range {
    double lo = INFINITY, hi = -INFINITY;
    bool any() const { return lo <= hi; }
};

Range value_range(const std::vector<const Chart *> &charts) {
    Range r;
    for (const Chart *chart : charts) {
        for (const StrideRow &row : chart->rows) {
            for (const double v : row.cells) {
                if (std::isfinite(v)) {
                    r.lo = std::min(r.lo, v);
                    r.hi = std::max(r.hi, v);
                }
            }
        }
    }
    return r;
}

// "1, 2, 5, 10, 20": the tics of a logarithmic axis over a positive range, three a decade;
// a range too narrow for three of those (latencies within one cache level) gets finer steps,
// so that every axis carries at least three figures where it can.
std::string log_tics(const Range &r) {
    static const std::vector<std::vector<double>> steps = {
        {1.0, 2.0, 5.0},
        {1.0, 1.5, 2.0, 3.0, 5.0, 7.0},
        {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0},
        {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.2,
         2.4, 2.6, 2.8, 3.0, 3.5, 4.0, 4.5, 5.0, 6.0, 7.0, 8.0, 9.0},
    };
    std::string tics;
    for (const std::vector<double> &mantissas : steps) {
        tics.clear();
        int count = 0;
        for (int e = static_cast<int>(std::floor(std::log10(r.lo)));
             e <= static_cast<int>(std::ceil(std::log10(r.hi))); ++e) {
            for (const double m : mantissas) {
                const double v = m * std::pow(10.0, e);
                if (v >= r.lo && v <= r.hi) {
                    tics += (tics.empty() ? "" : ", ") + num(v);
                    ++count;
                }
            }
        }
        if (count >= 3) {
            break;
        }
    }
    return tics;
}

// Bandwidths span two orders of magnitude between L1 at stride 1 and memory at stride 64: a
// logarithmic colour scale keeps the steps at each cache level visible. It needs positive
// values; a table with 0 or less (a kernel below the timer's overhead) gets a linear one.
std::string colour_scale(const Range &r) {
    if (!r.any()) {
        return "unset logscale cb\n";
    }
    if (r.hi == r.lo) {
        // A table of equal cells: gnuplot spreads no colours over an empty range.
        const double pad = std::max(std::fabs(r.lo) / 10, 1.0);
        return "unset logscale cb\nset cbrange [" + num(r.lo - pad) + ":" + num(r.hi + pad) + "]\n";
    }
    if (r.lo <= 0) {
        return "unset logscale cb\nset cbrange [" + num(r.lo) + ":" + num(r.hi) + "]\n";
    }
    const std::string tics = log_tics(r);
    return "set logscale cb\nset cbrange [" + num(r.lo) + ":" + num(r.hi) + "]\n" +
           (tics.empty() ? "" : "set cbtics (" + tics + ")\n");
}

std::string surface_data(const Chart &chart, const Columns &c) {
    std::vector<std::size_t> order(chart.sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return c.x[a] < c.x[b]; });
    std::string out;
    for (std::size_t i = 0; i < chart.rows.size(); ++i) {
        for (const std::size_t k : order) {
            out += num(c.x[k]) + " " + std::to_string(i) + " " + num(chart.rows[i].cells[k]) + "\n";
        }
        out += "\n";  // the end of one scan of the surface
    }
    return out;
}

// x y xlow xhigh ylow yhigh value: one rectangle per cell.
std::string cell_data(const Chart &chart, const Columns &c) {
    std::string out;
    for (std::size_t i = 0; i < chart.rows.size(); ++i) {
        const std::string y = std::to_string(i);
        for (std::size_t k = 0; k < chart.sizes.size(); ++k) {
            out += num(c.x[k]) + " " + y + " " + num(c.lo[k]) + " " + num(c.hi[k]) + " " +
                   num(static_cast<double>(i) - 0.5) + " " + num(static_cast<double>(i) + 0.5) +
                   " " + num(chart.rows[i].cells[k]) + "\n";
        }
    }
    return out;
}

// Tics in whole numbers where the values are large, and with the decimals a small step
// needs (0.5, 1, 1.5), never rounded onto each other or turned into powers of ten.
constexpr const char *tic_format = "'%.10g'";

// The working-set axis's label, with the sentence on caches beyond the axis as its second
// line: gnuplot leaves room for it under the tics, where nothing else is drawn.
std::string beyond_sentence(const Marks &marks) {
    return marks.beyond.empty() ? "" : marks.beyond + ".";
}

std::string working_set_label(const Marks &marks) {
    std::string s = "set xlabel 'working set'";
    if (!marks.beyond.empty()) {
        s += ".\"\\n\"." + gnuplot_quoted(beyond_sentence(marks));
    }
    return s + "\n";
}

const char *const stride_label = "set ylabel 'stride (elements of 8 bytes)' offset 0,0\n";

std::string surface_panel(const Chart &chart, const Columns &c, const Marks &marks,
                          const std::string &data) {
    std::string s = "set xlabel 'working set' offset 3,-1\nset ylabel 'stride' offset -2,-1\n";
    s += xtics(chart, c, upright) + ytics(chart);
    s += "set zlabel 'MB/s' rotate by 90 offset -3,0\n"
         "set format z " +
         std::string(tic_format) +
         "\n"
         "set view 60, 125, 1, 1.15\n"
         "set xyplane relative 0\n"
         "unset colorbox\n";
    // A surface needs two scans of two points; a single row or column is drawn as a line.
    const bool area = chart.rows.size() > 1 && chart.sizes.size() > 1;
    s += area ? "set pm3d depthorder border lc rgb '#404040' lw 0.5\n" : "";
    int n = 1;
    for (const Mark &mark : marks.on_axis) {
        const std::string id = std::to_string(n++), x = num(mark.x);
        s += "set arrow " + id + " from first " + x + ", graph 0, graph 0 to first " + x +
             ", graph 1, graph 0 " + mark_style(mark) + "\n";
        s += "set label " + id + " " + gnuplot_quoted(mark.text) + " at first " + x +
             ", graph 0, graph 0 left offset 0.5," + (mark.measured ? "1.5" : "0.5") +
             (mark.measured ? " tc rgb '#b00000'" : "") + " front\n";
    }
    s += "splot '" + data + "' using 1:2:3 " +
         (area ? std::string("with pm3d") : std::string("with linespoints lc palette")) +
         " notitle\n";
    s += "unset arrow\nunset label\nunset pm3d\nunset zlabel\nunset format\nset colorbox\n";
    return s;
}

// Lines across a flat panel, each named along its line, upright: a reported level from the
// bottom, a measured step from the top, so that marks one column apart, or a level and a
// step between the same columns, never cover each other's names. The first of a kind at
// its place is named on the line's left (levels) or right (steps), a second on the other
// side (two kinds of test may step between the same columns).
std::string flat_marks(const std::vector<Mark> &on_axis) {
    std::string s;
    for (std::size_t k = 0; k < on_axis.size(); ++k) {
        const Mark &mark = on_axis[k];
        const auto alike = std::count_if(on_axis.begin(), on_axis.begin() + k, [&](const Mark &m) {
            return m.x == mark.x && m.measured == mark.measured;
        });
        const bool left = (alike % 2 == 0) != mark.measured;
        const std::string id = std::to_string(k + 1), x = num(mark.x);
        s += "set arrow " + id + " from first " + x + ", graph 0 to first " + x + ", graph 1 " +
             mark_style(mark) + "\n";
        s += "set label " + id + " " + gnuplot_quoted(mark.text) + " at first " + x +
             (mark.measured ? ", graph 0.98 right" : ", graph 0.02 left") + " rotate by 90" +
             (left ? " offset -0.6,0" : " offset 1.2,0") +
             (mark.measured ? " tc rgb '#b00000'" : "") + " front\n";
    }
    return s;
}

// Every panel shares one colour scale: only the last of a row shows its bar, which keeps
// the bar's label clear of the next panel.
std::string heat_panel(const Chart &chart, const Columns &c, const Marks &marks,
                       const std::string &data, const std::string &title, bool colour_bar) {
    std::string s = working_set_label(marks) + stride_label;
    s += colour_bar ? "set colorbox\n" : "unset colorbox\n";
    s += xtics(chart, c, slanted) + ytics(chart);
    s += "set title " + gnuplot_quoted(bounded(title, longest_title)) + "\n";
    s += "set cblabel 'MB/s'\n";
    s += "set xrange [" + num(*std::min_element(c.lo.begin(), c.lo.end())) + ":" +
         num(*std::max_element(c.hi.begin(), c.hi.end())) + "]\n";
    s += "set yrange [-0.5:" + num(static_cast<double>(chart.rows.size()) - 0.5) + "]\n";
    s += flat_marks(marks.on_axis);
    s += "plot '" + data +
         "' using 1:2:3:4:5:6:7 with boxxyerror fillstyle solid 1.0 noborder lc palette "
         "notitle\n";
    s += "unset arrow\nunset label\nunset title\nset autoscale xy\n";
    return s;
}

std::string data_name(const char *kind, std::size_t k) {
    return std::string(kind) + std::to_string(k + 1) + ".dat";
}

// Far beyond any bandwidth in MB/s or any count of elements or cycles.
constexpr double largest_figure = 1e15;

bool drawable(double v) {
    return std::fabs(v) < largest_figure;  // false for NaN too
}

// "" or why the figure is not drawable, e.g. "inf is not a finite figure".
std::string refusal(double v, const std::string &what) {
    if (drawable(v)) {
        return {};
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, std::isfinite(v) ? "%.6g" : "%g", v);
    return what + " is " + buf +
           (std::isfinite(v) ? ", too large to draw" : ", not a figure to draw");
}

}  // namespace

std::string undrawable(const Chart &chart) {
    if (chart.kind.measure == Measure::handover) {
        for (const StrideRow &row : chart.rows) {
            for (std::size_t k = 0; k < row.cells.size(); ++k) {
                const std::string cell = "the cell from processor " + std::to_string(row.stride) +
                                         " to processor " + std::to_string(chart.processors[k]);
                // A hand-over takes time; 0.00 is only the diagonal, which is not measured.
                const std::string why = row.cells[k] < 0
                                            ? cell + " is " + row.text[k] + ", not a time"
                                            : refusal(row.cells[k], cell);
                if (!why.empty()) {
                    return why + " (--csv keeps every cell)";
                }
            }
        }
        return {};
    }
    bool any_latency = false;
    for (const StrideRow &row : chart.rows) {
        for (const double v : row.cells) {
            any_latency = any_latency || v > 0;
        }
    }
    if (chart.kind.measure == Measure::latency && !any_latency) {
        // A logarithmic axis has no place for 0.00, the cell of a latency not measured.
        return "no cell holds a measured latency, above 0.00 (--csv keeps every cell)";
    }
    for (const StrideRow &row : chart.rows) {
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            const std::string cell =
                "the cell at stride " + std::to_string(row.stride) + ", " + chart.sizes[k].label;
            // No load takes a negative time: such a cell is damage, not a measurement. (A
            // bandwidth below 0 is one: a kernel faster than the timer's overhead.)
            const std::string why = chart.kind.measure == Measure::latency && row.cells[k] < 0
                                        ? cell + " is " + row.text[k] + ", not a time"
                                        : refusal(row.cells[k], cell);
            if (!why.empty()) {
                return why + " (--csv keeps every cell)";
            }
        }
    }
    return {};
}

std::string undrawable(const Curve &curve) {
    for (const CurveLevel &level : curve.levels) {
        std::string why = refusal(level.mbps, "the bandwidth " + level.mbps_text + " MB/s");
        why = why.empty() ? refusal(level.ns, "the time " + level.ns_text + " ns") : why;
        if (!why.empty()) {
            return why + " (--csv keeps every level)";
        }
    }
    return {};
}

std::string undrawable(const FitTable &t) {
    std::string why = refusal(t.intercept, "the overhead");
    for (const auto &[values, what] : {std::pair{&t.counts, "a count"},
                                       {&t.cycles, "a cycle count"},
                                       {&t.fitted, "a fitted value"}}) {
        for (const double v : *values) {
            why = why.empty() ? refusal(v, what) : why;
        }
    }
    return why;
}

namespace {

// What the cells of bandwidth tables are: one process's best (.max), all processes' together
// (.sum), or, drawn side by side, both.
std::string bandwidth_heading(std::span<const TitledChart> charts) {
    const auto totals =
        std::count_if(charts.begin(), charts.end(), [](const TitledChart &tc) { return tc.total; });
    if (totals == 0) {
        return "maximum bandwidth";
    }
    return totals == static_cast<std::ptrdiff_t>(charts.size()) ? "total bandwidth"
                                                                : "maximum and total bandwidth";
}

}  // namespace

Plot surface_picture(const TitledChart &tc, const std::vector<Cache> &caches, PictureSize size) {
    Plot p;
    const Columns c = columns_of(tc.chart);
    const Marks marks = cache_marks(tc.chart, c, caches);
    p.data = {{data_name("surface", 0), surface_data(tc.chart, c)},
              {data_name("cells", 0), cell_data(tc.chart, c)}};
    p.script = header(size) + colour_scale(value_range({&tc.chart}));
    p.script += "set multiplot layout 1,2 title " +
                gnuplot_quoted(bounded(tc.title, longest_title)) + " font 'sans,14'\n";
    p.script += surface_panel(tc.chart, c, marks, p.data[0].first);
    p.script += heat_panel(tc.chart, c, marks, p.data[1].first,
                           bandwidth_heading({&tc, 1}) + " (MB/s)", true);
    p.script += "unset multiplot\n";
    return p;
}

Plot panels_picture(const std::vector<TitledChart> &charts, const std::vector<Cache> &caches,
                    PictureSize size) {
    Plot p;
    std::vector<const Chart *> all;
    for (const TitledChart &tc : charts) {
        all.push_back(&tc.chart);
    }
    const auto cols = static_cast<std::size_t>(std::ceil(std::sqrt(charts.size())));
    const std::size_t rows = (charts.size() + cols - 1) / cols;
    p.script = header(size) + colour_scale(value_range(all));
    p.script += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(cols) +
                " title '" + bandwidth_heading(charts) +
                " (MB/s) over working set and stride' font 'sans,14'\n";
    for (std::size_t k = 0; k < charts.size(); ++k) {
        const Columns c = columns_of(charts[k].chart);
        const Marks marks = cache_marks(charts[k].chart, c, caches);
        p.data.emplace_back(data_name("cells", k), cell_data(charts[k].chart, c));
        p.script += heat_panel(charts[k].chart, c, marks, p.data.back().first, charts[k].title,
                               k % cols == cols - 1 || k + 1 == charts.size());
    }
    p.script += "unset multiplot\n";
    return p;
}

namespace {

// The marks of a lines picture, per kind of test: charts whose working sets count alike (one
// array or two) share their reported levels, and a measured step is drawn where every line of
// the kind has it. Where kinds are mixed, each mark says which kind it is for: a copy test
// leaves a level one column earlier than a load test.
Marks marks_by_kind(const std::vector<TitledChart> &charts, const std::vector<Cache> &caches) {
    std::vector<int> kinds;
    for (const TitledChart &tc : charts) {
        if (std::find(kinds.begin(), kinds.end(), tc.chart.kind.arrays) == kinds.end()) {
            kinds.push_back(tc.chart.kind.arrays);
        }
    }
    Marks all;
    for (const int arrays : kinds) {
        std::vector<Marks> each;
        for (const TitledChart &tc : charts) {
            if (tc.chart.kind.arrays == arrays) {
                each.push_back(cache_marks(tc.chart, columns_of(tc.chart), caches));
            }
        }
        const auto everywhere = [&](const Mark &m) {
            return std::all_of(each.begin(), each.end(), [&](const Marks &other) {
                return std::any_of(other.on_axis.begin(), other.on_axis.end(),
                                   [&](const Mark &o) { return o.text == m.text && o.x == m.x; });
            });
        };
        const std::string whose = kinds.size() == 1 ? ""
                                  : arrays == 1     ? " (1 array)"
                                                    : " (" + std::to_string(arrays) + " arrays)";
        for (Mark m : each.front().on_axis) {
            if (!m.measured || everywhere(m)) {
                m.text += whose;
                all.on_axis.push_back(m);
            }
        }
        if (!each.front().beyond.empty()) {
            all.beyond += (all.beyond.empty() ? "" : "; ") + each.front().beyond + whose;
        }
    }
    return all;
}

}  // namespace

std::string unmixable(const std::vector<TitledChart> &charts) {
    if (charts.size() > 1 && std::any_of(charts.begin(), charts.end(), [](const TitledChart &tc) {
            return tc.chart.kind.measure == Measure::handover;
        })) {
        return "a core-to-core table (.c2c) is drawn by itself, one file at a time";
    }
    for (const TitledChart &tc : charts) {
        if (tc.chart.kind.measure != charts.front().chart.kind.measure) {
            return "a latency table (nanoseconds per load) and a bandwidth table (MB/s) do not "
                   "share a picture; draw each kind by itself";
        }
    }
    return {};
}

Plot lines_picture(const std::vector<TitledChart> &charts, const std::vector<Cache> &caches,
                   PictureSize size) {
    Plot p;
    p.script = header(size);
    const bool latency = charts.front().chart.kind.measure == Measure::latency;
    std::vector<std::pair<double, std::string>> tics;
    std::string plots;
    bool all_positive = true;
    Range drawn;  // the positive figures, for a logarithmic axis
    for (std::size_t k = 0; k < charts.size(); ++k) {
        const Chart &chart = charts[k].chart;
        const Columns c = columns_of(chart);
        std::vector<std::size_t> order(chart.sizes.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](auto a, auto b) { return c.x[a] < c.x[b]; });
        for (const std::size_t i : order) {
            tics.emplace_back(c.x[i], chart.sizes[i].label);
        }
        // Bandwidth at the stride that shows the levels; latency at every stride it has.
        std::vector<const StrideRow *> rows;
        for (const StrideRow &row : chart.rows) {
            if (latency || &row == &level_row(chart)) {
                rows.push_back(&row);
            }
        }
        for (const StrideRow *row : rows) {
            std::string data;
            for (const std::size_t i : order) {
                // A latency of 0.00 was not measured, and has no place on a logarithmic axis.
                const double v = row->cells[i];
                data += num(c.x[i]) + " " + (latency && !(v > 0) ? "NaN" : num(v)) + "\n";
                all_positive = all_positive && v > 0;
            }
            for (const double v : row->cells) {
                if (v > 0 && std::isfinite(v)) {
                    drawn.lo = std::min(drawn.lo, v);
                    drawn.hi = std::max(drawn.hi, v);
                }
            }
            p.data.emplace_back(data_name("line", p.data.size()), data);
            const bool named_stride = latency ? rows.size() > 1 : row->stride != 1;
            // tidewell's strides count elements of 8 bytes.
            const std::string name =
                bounded(charts[k].title, longest_key) +
                (named_stride ? ", stride " + std::to_string(row->stride * 8) + " bytes" : "");
            plots += std::string(p.data.size() > 1 ? ", " : "plot ") + "'" + p.data.back().first +
                     "' using 1:2 with linespoints " + line_style(p.data.size() - 1) + " title " +
                     gnuplot_quoted(name);
        }
    }
    std::sort(tics.begin(), tics.end());
    tics.erase(std::unique(tics.begin(), tics.end(),
                           [](const auto &a, const auto &b) { return a.first == b.first; }),
               tics.end());
    p.script += "set xtics (";
    for (std::size_t k = 0; k < tics.size(); ++k) {
        p.script += (k ? ", " : "") + gnuplot_quoted(tics[k].second) + " " + num(tics[k].first);
    }
    p.script += ") rotate by 45 right\n";
    const char *unit = tidewell::result_kind(charts.front().chart.kind.measure).unit;
    p.script += std::string("set title '") +
                (latency ? "latency of dependent loads over the working set"
                         : "bandwidth at stride 1 over the working set") +
                "' font 'sans,14'\n" + "set ylabel '" + unit + "'\n" +
                (latency ? "set logscale y\n" : "") + "set format y " + tic_format +
                "\nset grid ytics\nset key outside right top\nset offsets 0.3, 0.3, 0, 0\n";
    p.script += !latency && all_positive ? "set yrange [0:*]\n" : "";
    // gnuplot labels a logarithmic axis only at its decades, often just one or two.
    const std::string ytics = latency && drawn.any() ? log_tics(drawn) : "";
    p.script += ytics.empty() ? "" : "set ytics (" + ytics + ")\n";
    // gnuplot stretches a logarithmic axis to its next decade, which can leave half the
    // picture empty above latencies of one level: a tenth beyond the drawn range instead.
    p.script += latency && drawn.any()
                    ? "set yrange [" + num(drawn.lo / 1.1) + ":" + num(drawn.hi * 1.1) + "]\n"
                    : "";
    const Marks marks = marks_by_kind(charts, caches);
    p.script += flat_marks(marks.on_axis);
    p.script += working_set_label(marks);
    p.script += plots + "\n";
    return p;
}

std::vector<std::string> picture_marks(const std::vector<TitledChart> &charts,
                                       const std::vector<Cache> &caches, bool as_lines) {
    std::vector<std::string> out;
    const auto say = [&](const Marks &marks, const std::string &panel) {
        for (const Mark &mark : marks.on_axis) {
            out.push_back(panel + mark.text);
        }
        if (!marks.beyond.empty()) {
            out.push_back(panel + beyond_sentence(marks));
        }
    };
    if (as_lines || charts.front().chart.kind.measure == Measure::latency) {
        say(marks_by_kind(charts, caches), "");
    } else {
        // Each panel has its marks; several panels are told apart by their titles.
        for (const TitledChart &tc : charts) {
            say(cache_marks(tc.chart, columns_of(tc.chart), caches),
                charts.size() == 1 ? "" : tc.title + ": ");
        }
    }
    return out;
}

Plot curve_picture(const std::vector<TitledCurve> &curves, PictureSize size) {
    Plot p;
    std::string plots;
    double widest = 0, slowest = 0;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        std::string data;
        for (const CurveLevel &level : curves[k].curve.levels) {
            data += num(level.mbps / 1000) + " " + num(level.ns) + "\n";
            widest = std::max(widest, level.mbps / 1000);
            slowest = std::max(slowest, level.ns);
        }
        p.data.emplace_back(data_name("curve", k), data);
        plots += std::string(k == 0 ? "plot " : ", ") + "'" + p.data.back().first +
                 "' using 1:2 with linespoints " + line_style(k) + " title " +
                 gnuplot_quoted(bounded(curves[k].title, longest_curve_key));
    }
    p.script = header(size);
    p.script +=
        "set title 'latency under load: one chase beside loaders that stream through "
        "memory' font 'sans,14'\n";
    p.script += "set xlabel 'the loaders'' bandwidth in total (GB/s)'\n";
    p.script += "set ylabel 'the chase''s " +
                std::string(tidewell::result_kind(tidewell::Result::curve).unit) + "'\n";
    p.script += "set format x " + std::string(tic_format) + "\nset format y " + tic_format + "\n";
    // From 0 on both axes: the latency's rise is read against the latency at rest, and the
    // load against none. A curve without load or without time still gets an axis to stand on.
    p.script += "set xrange [0:" + (widest > 0 ? std::string("*") : std::string("1")) + "]\n";
    p.script += "set yrange [0:" + num(slowest > 0 ? slowest * 1.1 : 1) + "]\n";
    p.script += "set grid\nset key top left Left reverse box opaque\n";
    p.script += plots + "\n";
    return p;
}

Plot fit_picture(const FitTable &t, PictureSize size) {
    Plot p;
    std::string points;
    std::vector<std::pair<double, double>> line = {{0.0, t.intercept}};
    for (std::size_t k = 0; k < t.counts.size(); ++k) {
        points += num(t.counts[k]) + " " + num(t.cycles[k]) + "\n";
        line.emplace_back(t.counts[k], t.fitted[k]);
    }
    std::sort(line.begin(), line.end());
    std::string fitted;
    for (const auto &[x, y] : line) {
        fitted += num(x) + " " + num(y) + "\n";
    }
    p.data = {{"points.dat", points}, {"line.dat", fitted}};
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.2f cycles per element, overhead %.2f cycles", t.slope,
                  t.intercept);
    std::string title =
        "find_elemcost: " + (t.slope_text.empty() ? std::string(figures)
                                                  : t.slope_text + " cycles per element, " +
                                                        "overhead " + t.overhead_text + " cycles");
    std::string measured = "measured";
    if (!t.avgerr_text.empty()) {
        measured += " (relative error of the fit: average " + t.avgerr_text + ", largest " +
                    t.maxerr_text + ")";
    }
    p.script = header(size);
    p.script += "set title " + gnuplot_quoted(title) + " font 'sans,14'\n";
    p.script += "set xlabel 'elements'\nset ylabel 'cycles'\nset format y " +
                std::string(tic_format) +
                "\n"
                "set xrange [0:*]\nset grid\nset key top left\n";
    p.script += "plot 'points.dat' using 1:2 with points pt 7 ps 1 lc rgb '#1f77b4' title " +
                gnuplot_quoted(measured) +
                ", 'line.dat' using 1:2 with lines lw 2 lc rgb '#d62728' title 'fitted line'\n";
    return p;
}

Plot heat_map_picture(const TitledChart &tc, PictureSize size) {
    const Chart &chart = tc.chart;
    const std::size_t n = chart.processors.size();
    Plot p;
    // Column k and row i at their positions, so that unevenly numbered processors (a mask
    // of 0, 2, 5) still sit side by side; the axes' tics name the processors.
    std::string cells;
    Range measured;
    for (std::size_t i = 0; i < chart.rows.size(); ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            const bool diagonal = chart.processors[k] == chart.rows[i].stride;
            cells += std::to_string(k) + " " + std::to_string(i) + " " +
                     (diagonal ? std::string("NaN") : num(chart.rows[i].cells[k])) + " " +
                     (diagonal ? std::string("-") : chart.rows[i].text[k]) + "\n";
            if (!diagonal && std::isfinite(chart.rows[i].cells[k])) {
                measured.lo = std::min(measured.lo, chart.rows[i].cells[k]);
                measured.hi = std::max(measured.hi, chart.rows[i].cells[k]);
            }
        }
        cells += "\n";
    }
    p.data = {{data_name("cells", 0), cells}};
    std::string tics;
    for (std::size_t k = 0; k < n; ++k) {
        tics += (k == 0 ? "" : ", ") + std::string("'") + std::to_string(chart.processors[k]) +
                "' " + std::to_string(k);
    }
    std::string row_tics;
    for (std::size_t i = 0; i < chart.rows.size(); ++i) {
        row_tics += (i == 0 ? "" : ", ") + std::string("'") + std::to_string(chart.rows[i].stride) +
                    "' " + std::to_string(i);
    }
    p.script = header(size);
    // Light colours, so that the figures printed on them can be read: pale the quickest.
    p.script += "set palette defined (0 '#fff7bc', 1 '#fec44f', 2 '#f03b20')\n";
    p.script += "unset logscale cb\n";
    if (measured.any()) {
        // The scale spans at least a quarter above the quickest pair: a few percent of noise
        // between pairs of one kind is not painted as the difference between two kinds.
        const double pad = measured.hi == measured.lo ? std::max(measured.lo / 10, 1.0) : 0;
        const double top = std::max(measured.hi + pad, measured.lo * 1.25);
        p.script += "set cbrange [" + num(measured.lo - pad) + ":" + num(top) + "]\n";
    }
    p.script +=
        "set title " + gnuplot_quoted(bounded(tc.title, longest_title)) + " font 'sans,14'\n";
    p.script += "set xlabel 'to processor (the load that sees the store)'\n";
    p.script += "set ylabel 'from processor (the store)'\n";
    p.script += "set cblabel 'ns, one way'\n";
    p.script += "set xtics (" + tics + ")\nset ytics (" + row_tics + ")\n";
    p.script += "set xrange [-0.5:" + num(static_cast<double>(n) - 0.5) + "]\n";
    // The first processor's row at the top, as in the file.
    p.script += "set yrange [" + num(static_cast<double>(chart.rows.size()) - 0.5) + ":-0.5]\n";
    p.script += "set size ratio -1\nunset key\nset tics out nomirror\n";
    // The figures in the cells only where they can be read.
    const int font = n <= 8 ? 11 : n <= 16 ? 8 : n <= 32 ? 5 : 0;
    p.script += "plot '" + p.data[0].first + "' using 1:2:3 with image";
    if (font > 0) {
        p.script += ", '' using 1:2:4 with labels font 'sans," + std::to_string(font) + "'";
    }
    p.script += "\n";
    return p;
}

}  // namespace tideplot
