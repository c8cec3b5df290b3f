/*
 * Reads a loaded-latency curve back from tidewell's text and turns it into CSV or a picture title.
 * for_each_line walks the non-blank lines, and the leading note lines are collected. The first
 * other line must be a heading whose last words match the column names taken from
 * tidewell::curve_heading. Each later line becomes a level, which parse_level checks against the
 * levels before it. is_curve looks only at the heading, while parse_curve stops at the first error
 * and reports it with its line number.
 */
#include "curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart.h"
#include "input.h"
#include "test_table.h"  // tidewell's

namespace tideplot {

namespace {

// The columns' names as tidewell's heading writes them after the label: "MB/s", "ns".
std::vector<Token> column_names() {
    const std::string_view heading = tidewell::curve_heading;
    // The names are what follows the label's "%s" in tidewell's heading format, up to that
    // format's first line end, so they always match tidewell's own heading.
    std::string_view after_label = heading.substr(heading.find("%s") + 2);
    return tokens_of(take_line(after_label));
}

// The label of a curve's heading, or "" when the line is not one.
std::string_view heading_label(std::string_view line) {
    const std::vector<Token> names = column_names();
    const std::vector<Token> words = tokens_of(line);
    // A heading needs at least one word before the column names, so a line holding only "MB/s ns"
    // is not one.
    if (words.size() <= names.size()) {
        return {};
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (words[words.size() - names.size() + k].text != names[k].text) {
            return {};
        }
    }
    // The label is everything before the first column name's offset, trimmed, so a label of
    // several words such as "Random lat" is kept whole.
    return trim(line.substr(0, words[words.size() - names.size()].at));
}

// Calls `each(line_number, line)` for every line that is not blank, without its line end.
// Stops when `each` returns false.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
    std::size_t line_no = 0;
    while (!text.empty()) {
        const std::string_view line = take_line(text);
        ++line_no;
        // Blank lines still count, so an error's line number matches the file's.
        if (!trim(line).empty() && !each(line_no, line)) {
            return;
        }
    }
}

bool read_number(std::string_view field, double &value) {
    // from_chars must consume the whole field: for "12x" end stops short of the field's end, and
    // the field is refused.
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc{} && end == field.data() + field.size();
}

// Why a level's line is not one, or "".
std::string parse_level(std::string_view line, const std::vector<CurveLevel> &before,
                        CurveLevel &level) {
    const std::vector<Token> fields = tokens_of(line);
    if (fields.size() != 2) {
        return "has " + std::to_string(fields.size()) +
               " fields for two, the loaders' MB/s and the chase's ns";
    }
    // Both fields are checked as numbers before either is stored.
    for (const Token &field : fields) {
        double value = 0;
        if (!read_number(field.text, value)) {
            return "\"" + std::string(field.text) + "\" is no number";
        }
    }
    level.mbps_text = fields[0].text;
    level.ns_text = fields[1].text;
    // The results can be ignored because both fields already passed read_number above.
    read_number(fields[0].text, level.mbps);
    read_number(fields[1].text, level.ns);
    if (!std::isfinite(level.mbps) || level.mbps < 0) {
        return "the loaders' bandwidth " + level.mbps_text + " MB/s is no bandwidth";
    }
    if (!std::isfinite(level.ns) || level.ns < 0) {
        return "the chase's " + level.ns_text + " ns per load is no time";
    }
    // Equal bandwidths pass; only a drop is refused, e.g. 900 MB/s after 1000 MB/s.
    if (!before.empty() && level.mbps < before.back().mbps) {
        return "the loaders' " + level.mbps_text + " MB/s come after " + before.back().mbps_text +
               " MB/s: tidewell writes the levels in increasing order of bandwidth";
    }
    return {};
}

}  // namespace

bool is_curve(std::string_view text) {
    bool curve = false;
    // Notes are passed over, and the first other line decides and ends the walk, so a text of only
    // notes and blanks is not a curve.
    for_each_line(text, [&](std::size_t, std::string_view line) {
        if (is_note(line)) {
            return true;
        }
        curve = !heading_label(line).empty();
        return false;
    });
    return curve;
}

CurveReading parse_curve(std::string_view text) {
    CurveReading r;
    bool heading_seen = false;
    for_each_line(text, [&](std::size_t line_no, std::string_view line) {
        const std::string where = "line " + std::to_string(line_no);
        // A note after the heading is not collected: it goes to parse_level as a level line and is
        // refused there.
        if (!heading_seen && is_note(line)) {
            r.curve.notes.emplace_back(line.substr(note_mark.size()));
        } else if (!heading_seen) {
            // The first non-note line is taken as the heading even when it is not one; the error
            // then ends the walk.
            r.curve.test = heading_label(line);
            if (r.curve.test.empty()) {
                r.error = where +
                          " is not the heading of a loaded-latency curve (a test's label, "
                          "then \"MB/s\" and \"ns\")";
            }
            heading_seen = true;
        } else if (r.curve.levels.size() == largest_levels) {
            r.error = "more than " + std::to_string(largest_levels) +
                      " levels, far more than tidewell writes";
        } else {
            CurveLevel level;
            r.error = parse_level(line, r.curve.levels, level);
            if (r.error.empty()) {
                r.curve.levels.push_back(std::move(level));
            } else {
                r.error = where + ": " + r.error;
            }
        }
        return r.error.empty();
    });
    // A line's error takes precedence; otherwise a text of only blanks and notes is reported
    // empty, and a heading without levels is reported as having none.
    if (r.error.empty() && !heading_seen) {
        r.error = "empty: not a loaded-latency curve";
    } else if (r.error.empty() && r.curve.levels.empty()) {
        r.error = "the curve has no levels";
    }
    return r;
}

std::string curve_csv(const Curve &curve) {
    using tidewell::result_kind, tidewell::Result;
    // The figures are copied as the file wrote them, not reformatted from the doubles.
    std::string out = std::string(result_kind(Result::bandwidth).csv_column) + "," +
                      result_kind(Result::curve).csv_column + "\n";
    for (const CurveLevel &level : curve.levels) {
        out += level.mbps_text + "," + level.ns_text + "\n";
    }
    return out;
}

std::string curve_title(const Curve &curve, std::string_view path) {
    std::string title = result_title(curve.test, Measure::latency, curve.notes, path);
    const std::string_view set_note = tidewell::curve_set_note;
    // The mark is the part of tidewell's set note before its "%s". rfind at 0 tests whether a note
    // starts with it, and every matching note is appended to the title.
    const std::string_view set_mark = set_note.substr(0, set_note.find("%s"));
    for (const std::string &note : curve.notes) {
        if (note.rfind(set_mark, 0) == 0) {
            title += ", " + note;
        }
    }
    return title;
}

}  // namespace tideplot
