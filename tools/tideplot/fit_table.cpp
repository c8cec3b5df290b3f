/*
 * Finds the first cycles-per-element table in a program's output and reads it into numbers. The
 * text is split into lines, and parsing looks for a "Cnt\t" line followed by "Cycs.\t" and
 * "Interp.\t" lines. Each of these is split at tabs, and the cells after the leading count-0
 * column are converted. The fitted row's first number becomes the intercept. The slope comes from
 * a summary line right after the table when there is one, and otherwise from the fitted line at
 * the count farthest from zero.
 */
#include "fit_table.h"

#include <charconv>
#include <cmath>

#include "input.h"

namespace tideplot {

namespace {

// Every tab ends a cell, so "a\t\tb" gives three cells with an empty middle one, and a trailing
// tab gives an empty last cell.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> cells;
    for (;;) {
        const std::size_t tab = line.find('\t');
        cells.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return cells;
        }
        line.remove_prefix(tab + 1);
    }
}

bool to_double(std::string_view s, double &value) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // An empty cell is refused, and from_chars must reach the cell's end, so a trailing space
    // fails.
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
}

// The cells of a row after its first `skip` cells, as numbers.
std::string numbers_of(const std::vector<std::string_view> &cells, std::size_t skip,
                       std::vector<double> &out) {
    for (std::size_t k = skip; k < cells.size(); ++k) {
        double v = 0;
        if (!to_double(cells[k], v)) {
            return "\"" + std::string(cells[k]) + "\" is not a number";
        }
        out.push_back(v);
    }
    return {};
}

struct Lines {
    std::vector<std::string_view> all;
    explicit Lines(std::string_view text) {
        while (!text.empty()) {
            // take_line drops each line end, and a final newline adds no empty line.
            all.push_back(take_line(text));
        }
    }
};

bool starts_with(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

// The summary line "elemcost\t<slope>\tovhd\t<o>\tavgerr\t<a>\tmaxerr\t<m>", if it is one.
bool read_summary(std::string_view line, FitTable &t) {
    const std::vector<std::string_view> c = split_tabs(line);
    double slope = 0;
    // Only the slope must parse as a number; the other three figures are kept as text without a
    // check.
    if (c.size() != 8 || c[0] != "elemcost" || c[2] != "ovhd" || c[4] != "avgerr" ||
        c[6] != "maxerr" || !to_double(c[1], slope)) {
        return false;
    }
    t.slope = slope;
    t.slope_text = c[1];
    t.overhead_text = c[3];
    t.avgerr_text = c[5];
    t.maxerr_text = c[7];
    return true;
}

}  // namespace

FitReading parse_fit_table(std::string_view text) {
    FitReading r;
    FitTable &t = r.table;
    const Lines lines(text);
    std::size_t at = 0;
    // Lines before the table are passed over. Only the first "Cnt" line is tried, and if its table
    // fails, no later one is looked for.
    while (at < lines.all.size() && !starts_with(lines.all[at], "Cnt\t")) {
        ++at;
    }
    // When no "Cnt" line exists, at equals the line count, and this test also catches that case.
    if (at + 2 >= lines.all.size() || !starts_with(lines.all[at + 1], "Cycs.\t") ||
        !starts_with(lines.all[at + 2], "Interp.\t")) {
        r.error =
            "no cycles-per-element table (lines \"Cnt\", \"Cycs.\" and \"Interp.\", as "
            "find_elemcost_full prints them at verbosity 2)";
        return r;
    }
    // at counts from zero, so the reported line number is at + 1.
    const std::string line_no = std::to_string(at + 1);
    const auto counts = split_tabs(lines.all[at]);
    const auto cycles = split_tabs(lines.all[at + 1]);
    const auto fitted = split_tabs(lines.all[at + 2]);
    // Each row has a leading column for count 0: "0" in the counts, nothing in the cycles,
    // the intercept in the fitted line.
    if (counts[1] != "0" || !cycles[1].empty()) {
        r.error = "line " + line_no + ": the table does not begin with the column for count 0";
        return r;
    }
    // The counts row also holds its label cell and the count-0 cell, hence the + 2: 100002 cells
    // mean 100000 samples.
    if (counts.size() > largest_samples + 2) {
        r.error = "the table at line " + line_no + " has more than " +
                  std::to_string(largest_samples) + " samples";
        return r;
    }
    // counts and cycles skip both the label and the count-0 cell. fitted skips only its label, so
    // its first value is the intercept.
    std::string why = numbers_of(counts, 2, t.counts);
    if (why.empty()) {
        why = numbers_of(cycles, 2, t.cycles);
    }
    if (why.empty()) {
        why = numbers_of(fitted, 1, t.fitted);
    }
    if (!why.empty()) {
        r.error = "the table at line " + line_no + ": " + why;
        return r;
    }
    if (t.counts.empty()) {
        r.error = "the table at line " + line_no + " has no samples";
        return r;
    }
    // Once the intercept is removed, all three rows must have one value per sample; e.g. 5 counts
    // with 4 cycles are refused.
    t.intercept = t.fitted.front();
    t.fitted.erase(t.fitted.begin());
    if (t.cycles.size() != t.counts.size() || t.fitted.size() != t.counts.size()) {
        r.error = "the table at line " + line_no + " has " + std::to_string(t.counts.size()) +
                  " counts but " + std::to_string(t.cycles.size()) + " cycles and " +
                  std::to_string(t.fitted.size()) + " fitted values";
        return r;
    }
    // The summary must be the very next line. When it is read it sets the slope, and the fallback
    // below is skipped.
    if (at + 3 < lines.all.size() && read_summary(lines.all[at + 3], t)) {
        return r;
    }
    // Without the summary the slope comes from the fitted line at its largest count.
    std::size_t far = 0;
    // Picks the count with the largest magnitude, the first one on ties. E.g. counts 1, 4 and 16
    // give far = 2, and the slope is (fitted[2] − intercept) / 16.
    for (std::size_t k = 1; k < t.counts.size(); ++k) {
        if (std::fabs(t.counts[k]) > std::fabs(t.counts[far])) {
            far = k;
        }
    }
    // When every count is 0 the slope is NaN rather than the result of a division by zero.
    t.slope = t.counts[far] == 0 ? NAN : (t.fitted[far] - t.intercept) / t.counts[far];
    return r;
}

}  // namespace tideplot
