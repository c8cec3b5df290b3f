#include "chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input.h"

namespace tideplot {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "512", "0.5": the number of a size label.
bool is_label_number(std::string_view s) {
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) {
        return all_digits(s);
    }
    return all_digits(s.substr(0, dot)) && all_digits(s.substr(dot + 1));
}

bool is_unit(std::string_view s) {
    return s == "K" || s == "M";
}

// A header is a label and at most largest_columns sizes of a few characters each; a longer
// line is not one, and is not split into millions of words to find that out.
constexpr std::size_t longest_header = 4096;

// Line 1: the test label, then "<number> K|M" per working set. The sizes are taken from the
// end of the line, so that whatever stands before them is the label, however wide it is.
// Returns why the line is not a header.
// The header of a core-to-core table: its label, then the processors. False when the line
// is not one.
bool parse_processors(std::string_view line, const std::vector<Token> &tokens, Chart &chart) {
    std::size_t first = tokens.size();
    while (first >= 1 && all_digits(tokens[first - 1].text) && tokens[first - 1].text.size() <= 4) {
        --first;
    }
    if (first == tokens.size() || first == 0) {
        return false;
    }
    const std::string label(trim(line.substr(0, tokens[first].at)));
    if (test_kind(label).measure != Measure::handover) {
        return false;
    }
    chart.test = label;
    chart.kind = test_kind(label);
    for (std::size_t k = first; k < tokens.size(); ++k) {
        chart.processors.push_back(std::atoi(std::string(tokens[k].text).c_str()));
    }
    return true;
}

// Why the processors of a core-to-core header are not a column each, or "".
std::string repeated_processor(const std::vector<int> &processors) {
    for (std::size_t k = 0; k < processors.size(); ++k) {
        if (std::find(processors.begin(), processors.begin() + static_cast<std::ptrdiff_t>(k),
                      processors[k]) != processors.begin() + static_cast<std::ptrdiff_t>(k)) {
            return "line 1 names processor " + std::to_string(processors[k]) + " twice";
        }
    }
    return {};
}

std::string parse_header(std::string_view line, Chart &chart) {
    if (line.size() > longest_header) {
        return "not a tidewell result table: line 1 is longer than a header of " +
               std::to_string(largest_columns) + " working-set sizes";
    }
    const std::vector<Token> tokens = tokens_of(line);
    if (parse_processors(line, tokens, chart)) {
        return repeated_processor(chart.processors);
    }
    std::size_t first = tokens.size();
    while (first >= 2 && is_unit(tokens[first - 1].text) &&
           is_label_number(tokens[first - 2].text)) {
        first -= 2;
    }
    if (first == tokens.size()) {
        return "not a tidewell result table: line 1 names no working-set sizes (\"0.5 K     1 K "
               "...\")";
    }
    chart.test = std::string(trim(line.substr(0, tokens[first].at)));
    chart.kind = test_kind(chart.test);
    std::vector<std::string> labels;
    for (std::size_t k = first; k < tokens.size(); k += 2) {
        labels.push_back(std::string(tokens[k].text) + " " + std::string(tokens[k + 1].text));
    }
    const LabelBytes sizes = label_bytes(labels);
    if (!sizes.error.empty()) {
        return sizes.error;
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        chart.sizes.push_back({labels[k], sizes.bytes[k]});
    }
    return {};
}

// The length of the cell at the start of s, or 0 when none is there: optional minus,
// digits, a point and exactly two digits; or what printf makes of the non-finite.
std::size_t cell_length(std::string_view s) {
    for (std::string_view word : {"-nan", "nan", "-inf", "inf"}) {
        if (s.substr(0, word.size()) == word) {
            return word.size();
        }
    }
    std::size_t n = s.substr(0, 1) == "-" ? 1 : 0;
    const std::size_t digits_start = n;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
        ++n;
    }
    if (n == digits_start || n + 3 > s.size() || s[n] != '.' || !all_digits(s.substr(n + 1, 2))) {
        return 0;
    }
    return n + 3;
}

// A stride line: the stride ("%8d   "), then the cells, of which it keeps at most `columns`
// and counts the rest. Returns why it is not one.
std::string parse_row(std::string_view line, std::size_t columns, StrideRow &row,
                      std::size_t &cells) {
    std::size_t at = line.find_first_not_of(blanks);
    const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
    const std::string_view stride = line.substr(at, end - at);
    const auto [stop, ec] =
        std::from_chars(stride.data(), stride.data() + stride.size(), row.stride);
    if (ec != std::errc{} || stop != stride.data() + stride.size()) {
        return "a stride line begins with a whole number, not \"" + std::string(stride) + "\"";
    }
    cells = 0;
    for (at = line.find_first_not_of(blanks, end); at != std::string_view::npos;
         at = line.find_first_not_of(blanks, at)) {
        const std::size_t n = cell_length(line.substr(at));
        if (n == 0) {
            return "cell " + std::to_string(cells + 1) + " is not a figure with two decimals";
        }
        const std::string_view cell = line.substr(at, n);
        double value = 0;
        const auto [last, range] = std::from_chars(cell.data(), cell.data() + n, value);
        if (range != std::errc{}) {
            return "cell " + std::to_string(cells + 1) + " is beyond the range of a number";
        }
        if (++cells <= columns) {
            row.text.emplace_back(cell);
            row.cells.push_back(value);
        }
        at += n;
    }
    return {};
}

// A latency run of several processes is one chase, timed, and loaders beside it, whose
// count the run's note gives ("loaders 1, load sum over ...").
std::string processes_text(Measure measure, const std::vector<std::string> &notes, int processes) {
    if (measure == Measure::handover) {
        return std::to_string(processes) + " processors";
    }
    if (measure != Measure::latency || processes == 1) {
        return std::to_string(processes) + (processes == 1 ? " process" : " processes");
    }
    int loaders = processes - 1;
    for (const std::string &note : notes) {
        int counted = 0;
        if (std::sscanf(note.c_str(), "loaders %d,", &counted) == 1 && counted > 0) {
            loaders = counted;
        }
    }
    return "one chase, " + std::to_string(loaders) + (loaders == 1 ? " loader" : " loaders");
}

}  // namespace

TestKind test_kind(std::string_view label) {
    for (const tidewell::Test &test : tidewell::tests) {
        if (trim(test.label) == trim(label)) {
            return {test.label, test.arrays, test.result};
        }
    }
    return {"", 1, Measure::bandwidth};
}

std::size_t column_count(const Chart &chart) {
    return chart.kind.measure == Measure::handover ? chart.processors.size() : chart.sizes.size();
}

ChartReading parse_chart(std::string_view text, std::size_t largest_rows) {
    ChartReading r;
    std::size_t line_no = 0;
    bool header_seen = false;
    while (!text.empty()) {
        const std::string_view line = take_line(text);
        ++line_no;
        if (trim(line).empty()) {
            continue;
        }
        if (!header_seen && is_note(line)) {
            r.chart.notes.emplace_back(line.substr(note_mark.size()));
            continue;
        }
        if (!header_seen) {
            r.error = parse_header(line, r.chart);
            if (!r.error.empty()) {
                return r;
            }
            header_seen = true;
            continue;
        }
        if (r.chart.rows.size() == largest_rows) {
            r.error = "more than " + std::to_string(largest_rows) +
                      " stride lines, far more than tidewell writes";
            return r;
        }
        StrideRow row;
        std::size_t cells = 0;
        const std::size_t columns = column_count(r.chart);
        if (std::string why = parse_row(line, columns, row, cells); !why.empty()) {
            r.error = "line " + std::to_string(line_no) + ": " + why;
            return r;
        }
        if (cells != columns) {
            r.error = "line " + std::to_string(line_no) + " has " + std::to_string(cells) +
                      " cells for " + std::to_string(columns) +
                      (r.chart.processors.empty() ? " working-set sizes" : " processors");
            return r;
        }
        // A core-to-core row's cells are read against the header's processors by position:
        // the diagonal is where the row's processor meets its own column.
        if (const std::size_t due = r.chart.rows.size();
            r.chart.kind.measure == Measure::handover && due < r.chart.processors.size() &&
            row.stride != r.chart.processors[due]) {
            r.error = "line " + std::to_string(line_no) + " is the line of processor " +
                      std::to_string(row.stride) + ", where the header's processor " +
                      std::to_string(r.chart.processors[due]) + " is due";
            return r;
        }
        r.chart.rows.push_back(std::move(row));
    }
    if (!header_seen) {
        r.error = "empty: not a tidewell result table";
    } else if (r.chart.rows.empty()) {
        r.error = "the table has no stride lines";
    } else if (r.chart.kind.measure == Measure::handover &&
               r.chart.rows.size() != r.chart.processors.size()) {
        r.error = "a core-to-core table has a line for each of its " +
                  std::to_string(r.chart.processors.size()) + " processors, not " +
                  std::to_string(r.chart.rows.size());
    }
    return r;
}

std::string tidewell_label(std::int64_t bytes) {
    std::array<char, 48> buf{};
    if (bytes < 1024) {
        std::snprintf(buf.data(), buf.size(), "%.1f K", static_cast<double>(bytes) / 1024);
    } else if (bytes < 1048576) {
        std::snprintf(buf.data(), buf.size(), "%lld K", static_cast<long long>(bytes / 1024));
    } else {
        std::snprintf(buf.data(), buf.size(), "%lld M", static_cast<long long>(bytes / 1048576));
    }
    return buf.data();
}

LabelBytes label_bytes(const std::vector<std::string> &labels) {
    // tidewell's working sets are 2^k elements of 8 bytes.
    constexpr int smallest_exponent = 3, largest_exponent = 61;
    LabelBytes r;
    const int n = static_cast<int>(labels.size());
    if (labels.size() > largest_columns) {
        r.error = "line 1 names " + std::to_string(n) + " working-set sizes, more than " +
                  std::to_string(largest_columns) + " doublings";
        return r;
    }
    for (const std::string &label : labels) {
        bool fits = false;
        for (int e = smallest_exponent; e <= largest_exponent && !fits; ++e) {
            fits = tidewell_label(std::int64_t{1} << e) == label;
        }
        if (!fits) {
            r.error = "the working-set label \"" + label + "\" is no power of two of bytes";
            return r;
        }
    }
    // Of the sequences that print as the labels, the one nearest to the labels' values.
    double best_distance = INFINITY;
    for (const int direction : {1, -1}) {
        for (int e0 = smallest_exponent; e0 <= largest_exponent; ++e0) {
            const int e_last = e0 + direction * (n - 1);
            if (e_last < smallest_exponent || e_last > largest_exponent) {
                continue;
            }
            std::vector<std::int64_t> bytes;
            double distance = 0;
            for (int k = 0; k < n; ++k) {
                const std::int64_t b = std::int64_t{1} << (e0 + direction * k);
                if (tidewell_label(b) != labels[k]) {
                    break;
                }
                const double unit = labels[k].back() == 'M' ? 1048576.0 : 1024.0;
                distance += std::fabs(static_cast<double>(b) -
                                      std::strtod(labels[k].c_str(), nullptr) * unit);
                bytes.push_back(b);
            }
            if (static_cast<int>(bytes.size()) == n && distance < best_distance) {
                best_distance = distance;
                r.bytes = std::move(bytes);
            }
        }
    }
    if (r.bytes.empty()) {
        r.error = "the working-set labels do not double (or halve) from column to column";
    }
    return r;
}

std::string chart_title(const Chart &chart, std::string_view path) {
    // A core-to-core table counts its processors itself, up to 64 where a name's count of
    // processes ends at 16.
    if (chart.kind.measure == Measure::handover) {
        return chart.test + ", " +
               processes_text(Measure::handover, chart.notes,
                              static_cast<int>(chart.processors.size()));
    }
    return result_title(chart.test, chart.kind.measure, chart.notes, path);
}

bool named_as(std::string_view path, tidewell::Result kind) {
    const std::string_view suffix = tidewell::result_kind(kind).suffix;
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

std::string result_title(const std::string &test, Measure measure,
                         const std::vector<std::string> &notes, std::string_view path) {
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    std::string title = test.empty() ? std::string(name) : test;
    // chart.m<test>.p<processes> and the suffix of a kind of result (.max, .lat, .sum, ...), each
    // count written as the character '0' + count.
    constexpr std::string_view head = "chart.m", mid = ".p";
    const std::string_view tail =
        name.substr(std::min(name.size(), head.size() + 1 + mid.size() + 1));
    const bool known_tail =
        std::any_of(std::begin(tidewell::result_kinds), std::end(tidewell::result_kinds),
                    [&](const tidewell::ResultKind &k) { return tail == k.suffix; });
    if (known_tail && name.substr(0, head.size()) == head &&
        name.substr(head.size() + 1, mid.size()) == mid) {
        const int processes = name[head.size() + 1 + mid.size()] - '0';
        // A table of totals holds what all processes moved together.
        const bool total = named_as(name, tidewell::Result::total);
        if (processes >= 1 && processes <= 16) {
            title += ", " + std::string(total ? "total of " : "") +
                     processes_text(measure, notes, processes);
        }
    }
    // The page size the kernel gave tells apart two runs of one test, with and without huge
    // pages, that are drawn together.
    for (const std::string &note : notes) {
        if (note.rfind("pages ", 0) == 0) {
            title += ", " + note;
        }
    }
    return title;
}

}  // namespace tideplot
