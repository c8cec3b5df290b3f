// Both forms of the facts come from one list of rows, built from the facts alone: a fact is
// added there once, with its key and its line, and each form prints its part of every row.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "facts.h"
#include "sizes.h"

namespace facts {

namespace {

namespace platform = groundwork::platform;

// Rates further apart than this are worth a line: the toolkit counts in one of them.
constexpr double rates_apart = 1.1;
// The share of the core's runs (in whole per cent) that must come within near_fastest of the
// fastest for it to be a rate the core held, rather than a lower bound.
constexpr long steady_percent = 10;
// A measured level whose top is this many times smaller than the level believed is worth a
// line: the programs that size their sets by the believed level overrun what they get.
constexpr std::int64_t measured_far_below = 8;
// The plain text's labels stand in a column of their own, its values start at this one.
constexpr int label_width = 20;
// The levels the chase tells apart: L1d, L2, L3.
constexpr int measured_deepest = std::extent_v<decltype(MeasuredLevels::bytes)>;

// How a row shows in the plain text: not at all (a figure that another line gives, or that
// only scripts want), as a value beside its label (an empty label continues the line above),
// or as a whole line of its own (the cache table, which sets its own columns).
enum class Layout { hidden, labelled, whole };

// One row of what machinefacts says: `key value` for --keys where it has a key, and its line
// of the plain text as its layout says.
struct Row {
    std::string key, value;
    Layout layout = Layout::hidden;
    std::string label, shown;
};

Row fact(std::string key, std::string value, std::string label, std::string shown) {
    return {std::move(key), std::move(value), Layout::labelled, std::move(label), std::move(shown)};
}

Row key_only(std::string key, std::string value) {
    return {std::move(key), std::move(value), Layout::hidden, "", ""};
}

// A line of the plain text alone: a continuation, a warning.
Row line(std::string label, std::string shown) {
    return {"", "", Layout::labelled, std::move(label), std::move(shown)};
}

Row whole_line(std::string text) {
    return {"", "", Layout::whole, "", std::move(text)};
}

[[gnu::format(printf, 1, 2)]] std::string formatted(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (size > 0) {
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return out;
}

// A rate as a figure of a line: three decimals for any rate a processor could have, and
// six significant digits (never hundreds) for one that no processor has.
std::string mhz_text(double mhz) {
    char buf[48];
    const bool ordinary =
        std::isfinite(mhz) && std::fabs(mhz) < 1e9 && (mhz == 0.0 || std::fabs(mhz) >= 1e-3);
    std::snprintf(buf, sizeof buf, ordinary ? "%.3f" : "%.6g", mhz);
    return buf;
}

std::string size_text(std::int64_t bytes) {
    return bytes > 0 ? platform::size_text(bytes, platform::size_units::binary) : "-";
}

// The working sets on either side of a measured step: "32 K-64 K".
std::string step_text(std::int64_t bytes) {
    if (bytes <= 0) {
        return "-";
    }
    return platform::size_text(bytes, platform::size_units::letters) + "-" +
           platform::size_text(2 * bytes, platform::size_units::letters);
}

// The timing library's cycle: its rate is the first-line rule's, and without one it counts
// nanoseconds (1 GHz).
double cycle_ns(const Facts &f) {
    return f.first_line_mhz > 0.0 ? 1000.0 / f.first_line_mhz : 1.0;
}

// The rate tidewell counts in: the 512-byte rule's where it finds one it accepts.
bool tidewell_takes_front(const Facts &f) {
    return f.front_found && std::isfinite(f.front_mhz) && f.front_mhz >= platform::lowest_mhz;
}

std::string lowercase(std::string text) {
    for (char &c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

std::string joined(const std::vector<std::string> &texts, const char *separator) {
    std::string text;
    for (const std::string &each : texts) {
        text += (text.empty() ? "" : separator) + each;
    }
    return text;
}

// The share of the core's runs near its fastest, in whole per cent: the figure printed and
// the one its verdict is decided on.
long near_percent(const platform::core_rate &core) {
    return core.runs > 0 ? std::lround(100.0 * core.near_runs / core.runs) : 0;
}

// The key's word for a probe's answer; an answer not asked, or not answered, is "unknown".
template <typename Kind>
const char *answer_word(Kind kind, std::initializer_list<std::pair<Kind, const char *>> words) {
    for (const auto &[each, word] : words) {
        if (each == kind) {
            return word;
        }
    }
    return "unknown";
}

void add_rates(std::vector<Row> &rows, const Facts &f) {
    std::string nominal;
    if (f.first_line_mhz > 0.0) {
        nominal = formatted("%.3f MHz by the first \"cpu MHz\" line (timing library, mhzwatch)",
                            f.first_line_mhz);
    } else if (f.first_line.mhz != 0.0) {
        nominal = formatted(
            "%s MHz on the first \"cpu MHz\" line is refused by the timing library and mhzwatch"
            " (not between 1 MHz and 1 THz)",
            mhz_text(f.first_line.mhz).c_str());
    } else {
        nominal = "none by the first \"cpu MHz\" line (timing library, mhzwatch)";
    }
    rows.push_back(fact("nominal_mhz", f.first_line_mhz > 0.0 ? mhz_text(f.first_line_mhz) : "none",
                        "nominal rate", nominal));

    std::string front;
    if (tidewell_takes_front(f)) {
        front = formatted("%s MHz by \"cpu MHz\" in the first %zu bytes (tidewell)",
                          mhz_text(f.front_mhz).c_str(), platform::front_bytes);
    } else if (f.front_found) {
        front = formatted(
            "%s MHz by \"cpu MHz\" in the first %zu bytes: tidewell refuses it (not a rate of at"
            " least 1 MHz)",
            mhz_text(f.front_mhz).c_str(), platform::front_bytes);
    } else {
        front = formatted(
            "none by \"cpu MHz\" in the first %zu bytes (tidewell measures the counter instead)",
            platform::front_bytes);
    }
    rows.push_back(fact("front_mhz", f.front_found ? mhz_text(f.front_mhz) : "none", "", front));

    rows.push_back(fact(
        "cycle_ns", formatted("%.4f", cycle_ns(f)), "toolkit cycle",
        f.first_line_mhz > 0.0
            ? formatted("%.4f ns: the thread's CPU time at %.3f MHz", cycle_ns(f), f.first_line_mhz)
            : formatted("%.4f ns: without a rate the timing library counts nanoseconds",
                        cycle_ns(f))));
    rows.push_back(fact("tsc_mhz", formatted("%.1f", f.tsc_mhz), "time-stamp counter",
                        formatted("%.1f MHz measured against CLOCK_MONOTONIC", f.tsc_mhz)));
    rows.push_back(fact(
        "core_mhz", formatted("%.1f", f.core.mhz), "core rate now",
        formatted("%.1f MHz measured by a chain of dependent additions", f.core.mhz) +
            (f.first_line_mhz > 0.0 ? formatted(" (%.2f x nominal)", f.core.mhz / f.first_line_mhz)
                                    : "")));
    rows.push_back(key_only("core_median_mhz", formatted("%.1f", f.core.median_mhz)));
    rows.push_back(key_only("core_runs", std::to_string(f.core.runs)));
    rows.push_back(key_only("core_near_runs", std::to_string(f.core.near_runs)));
    if (f.core.mhz > 0.0) {
        const long near = near_percent(f.core);
        rows.push_back(line(
            "",
            formatted("the fastest of %d runs of %.2f ms; %ld %% of them within %.0f %% of it: %s",
                      f.core.runs,
                      static_cast<double>(platform::core_run_additions) / f.core.mhz / 1e3, near,
                      100.0 * (1.0 - platform::near_fastest),
                      near >= steady_percent ? "a rate the core held again and again"
                                             : "the core was shared or changed its clock, so take"
                                               " it as a lower bound")));
    }

    if (!f.line_rates.empty()) {
        const auto [low, high] = std::minmax_element(f.line_rates.begin(), f.line_rates.end());
        if (*high > rates_apart * *low) {
            rows.push_back(line("WARNING", formatted("the \"cpu MHz\" lines disagree, %.3f to %.3f"
                                                     " MHz: the clock follows the load, and the"
                                                     " toolkit counts in the first processor's",
                                                     *low, *high)));
        }
    }
    if (tidewell_takes_front(f) && f.tsc_mhz > 0.0) {
        const double ratio = f.front_mhz / f.tsc_mhz;
        if (ratio > rates_apart || ratio < 1.0 / rates_apart) {
            rows.push_back(line("WARNING", "tidewell's rate is " + mhz_text(ratio) +
                                               " x the measured counter's: every tidewell"
                                               " figure is scaled by it"));
        }
    }
}

// A cache level as the sources give it; 0 where one says nothing of it.
struct Level {
    int level = 0;
    std::string name;  // "L1d"
    std::int64_t kernel = 0, sysconf = 0, believed = 0, measured = 0;
    int shared = 0;
    bool believed_known = false;  // a row of the table even where nothing was measured
    bool disagree = false;
};

std::vector<Level> levels_of(const Facts &f) {
    const platform::cache_facts &c = f.caches;
    const std::vector<int> disagree = c.disagreements();
    std::vector<Level> levels;
    for (int level = 1; level <= platform::deepest_level; ++level) {
        const platform::cache_level *believed = platform::find_level(c.believed, level);
        levels.push_back({
            level,
            platform::level_name(level),
            platform::bytes_at(c.kernel, level),
            platform::bytes_at(c.sysconf, level),
            believed == nullptr ? 0 : believed->bytes,
            level <= measured_deepest ? f.measured.bytes[level - 1] : 0,
            believed == nullptr ? 0 : believed->shared_cpus,
            believed != nullptr,
            std::find(disagree.begin(), disagree.end(), level) != disagree.end(),
        });
    }
    return levels;
}

// The cache table, a row for each level believed or measured: a column as wide as its
// widest entry, so that no size is cut.
std::vector<std::string> cache_table(const std::vector<Level> &levels) {
    using Cells = std::vector<std::string>;
    std::vector<Cells> rows = {{"cache", "kernel", "sysconf", "believed", "measured", "shared by"}};
    std::vector<std::string> notes = {""};
    for (const Level &l : levels) {
        if (!l.believed_known && l.measured == 0) {
            continue;
        }
        rows.push_back(
            {l.name, size_text(l.kernel), size_text(l.sysconf), size_text(l.believed),
             step_text(l.measured),
             l.shared > 0 ? std::to_string(l.shared) + (l.shared == 1 ? " CPU" : " CPUs") : "-"});
        notes.push_back(l.disagree ? "DISAGREE: the kernel's size is believed" : "");
    }
    std::vector<std::size_t> widths = {8, 11, 11, 11, 11, 9};
    for (const Cells &row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string text;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            text += rows[r][k];
            const bool last = k + 1 == rows[r].size() && notes[r].empty();
            if (!last) {
                text += std::string(widths[k] - rows[r][k].size() + 1, ' ');
            }
        }
        lines.push_back(text + notes[r]);
    }
    return lines;
}

void add_caches(std::vector<Row> &rows, const Facts &f) {
    const platform::cache_facts &c = f.caches;
    const std::vector<Level> levels = levels_of(f);
    for (const Level &l : levels) {
        const std::string name = lowercase(l.name);
        rows.push_back(key_only(name + "_kernel_bytes", std::to_string(l.kernel)));
        rows.push_back(key_only(name + "_sysconf_bytes", std::to_string(l.sysconf)));
        rows.push_back(key_only(name + "_bytes", std::to_string(l.believed)));
        rows.push_back(key_only(name + "_shared_cpus", std::to_string(l.shared)));
    }
    for (const Level &l : levels) {
        if (l.level <= measured_deepest) {
            rows.push_back(
                key_only(lowercase(l.name) + "_measured_bytes", std::to_string(l.measured)));
        }
    }
    for (std::string &text : cache_table(levels)) {
        rows.push_back(whole_line(std::move(text)));
    }
    if (c.kernel.empty()) {
        rows.push_back(whole_line("the kernel describes no caches: sysconf's sizes are believed"));
    }
    for (const Level &l : levels) {
        if (l.believed_known && l.measured > 0 &&
            l.believed / measured_far_below > 2 * l.measured) {
            rows.push_back(line("WARNING", l.name + " measured " + step_text(l.measured) +
                                               ", far below the " + size_text(l.believed) +
                                               " believed: this process gets only part of it (a"
                                               " guest's share of a host's cache, or one that"
                                               " others fill)"));
        }
    }
    std::vector<std::string> disagree;
    for (int level : c.disagreements()) {
        disagree.push_back(platform::level_name(level));
    }
    rows.push_back(key_only("caches_disagree", disagree.empty() ? "none" : joined(disagree, ",")));
    rows.push_back(fact("line_bytes", std::to_string(c.line), "line size",
                        c.line > 0 ? formatted("%lld bytes (%s)", static_cast<long long>(c.line),
                                               c.kernel_line > 0 ? "kernel" : "sysconf")
                                   : "unknown"));
}

void add_pages(std::vector<Row> &rows, const platform::page_facts &p) {
    std::vector<std::string> huge_sizes, huge_bytes;
    for (const std::int64_t bytes : p.huge_bytes) {
        huge_sizes.push_back(size_text(bytes));
        huge_bytes.push_back(std::to_string(bytes));
    }
    rows.push_back(
        fact("page_bytes", std::to_string(p.base_bytes), "page size",
             (p.base_bytes > 0 ? size_text(p.base_bytes) : "unknown") +
                 (!p.huge_known          ? "; huge pages unknown (the kernel does not say)"
                  : p.huge_bytes.empty() ? "; the kernel offers no huge pages"
                                         : "; huge pages of " + joined(huge_sizes, ", "))));
    rows.push_back(key_only("huge_page_bytes", !p.huge_known          ? "unknown"
                                               : p.huge_bytes.empty() ? "none"
                                                                      : joined(huge_bytes, ",")));
    rows.push_back(fact(
        "thp_mode", p.transparent_mode.empty() ? "unknown" : p.transparent_mode, "transparent huge",
        p.transparent_mode.empty()        ? "unknown (the kernel does not say)"
        : p.transparent_mode == "madvise" ? "madvise (only where a program asks for them)"
                                          : p.transparent_mode));
}

// What the kernel does with an i386 program and, where it runs one itself, whether the
// program's run-time is there: the line says what a user can do about it.
std::string i386_line(const Facts &f) {
    switch (f.i386.kind) {
        case I386Answer::native:
            if (f.runtime.kind == RuntimeAnswer::missing) {
                return formatted(
                    "the kernel runs them, but the 32-bit run-time is missing (%s): install %s",
                    f.runtime.detail.c_str(), i386_packages);
            }
            if (f.runtime.kind == RuntimeAnswer::unknown) {
                return formatted("the kernel runs them; the 32-bit run-time is unknown: %s",
                                 f.runtime.detail.c_str());
            }
            return "run natively";
        case I386Answer::refused:
            return formatted("refused by the kernel (%s): the toolkit runs them through qemu-i386",
                             f.i386.detail.c_str());
        case I386Answer::interpreted:
            return formatted("handed by the kernel to %s", f.i386.detail.c_str());
        case I386Answer::unknown:
            break;
    }
    return formatted("unknown: %s", f.i386.detail.c_str());
}

// Every fact, in the order of both forms.
std::vector<Row> rows_of(const Facts &f) {
    std::vector<Row> rows;
    rows.push_back(fact("processor", printable(f.processor), "processor",
                        f.processor.empty() ? "unknown" : printable(f.processor)));
    add_rates(rows, f);
    add_caches(rows, f);
    add_pages(rows, f.pages);
    rows.push_back(fact("vector_isa", vector_isa_name(f.isa), "vector width",
                        formatted("%d bits (%s), as tidewell's kernels dispatch",
                                  vector_isa_bits(f.isa), vector_isa_name(f.isa))));
    rows.push_back(key_only("vector_bits", std::to_string(vector_isa_bits(f.isa))));
    rows.push_back(fact("i386",
                        answer_word(f.i386.kind, {{I386Answer::native, "native"},
                                                  {I386Answer::refused, "refused"},
                                                  {I386Answer::interpreted, "interpreted"}}),
                        "i386 programs", i386_line(f)));
    rows.push_back(key_only("i386_runtime",
                            answer_word(f.runtime.kind, {{RuntimeAnswer::present, "present"},
                                                         {RuntimeAnswer::missing, "missing"}})));
    return rows;
}

}  // namespace

std::string printable(const std::string &text) {
    std::string out;
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
    };
    std::size_t k = 0;
    while (k < text.size()) {
        const unsigned char c = byte(k);
        // A whole UTF-8 sequence of two to four bytes passes, but for the C1 controls.
        const std::size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                                   : c >= 0xe0 && c <= 0xef ? 3
                                   : c >= 0xf0 && c <= 0xf4 ? 4
                                                            : 1;
        std::size_t continuing = 1;
        while (continuing < length && (byte(k + continuing) & 0xc0) == 0x80) {
            ++continuing;
        }
        if (length > 1 && continuing == length) {
            const bool c1 = c == 0xc2 && byte(k + 1) <= 0x9f;
            out += c1 ? std::string("?") : text.substr(k, length);
            k += length;
            continue;
        }
        out += c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) ? '?' : text[k];
        ++k;
    }
    return out;
}

std::string plain_text(const Facts &f) {
    std::string out;
    for (const Row &row : rows_of(f)) {
        switch (row.layout) {
            case Layout::labelled:
                out += formatted("%-*s%s\n", label_width, row.label.c_str(), row.shown.c_str());
                break;
            case Layout::whole:
                out += formatted("%s\n", row.shown.c_str());
                break;
            case Layout::hidden:
                break;
        }
    }
    return out;
}

std::string keys_text(const Facts &f) {
    std::string out;
    for (const Row &row : rows_of(f)) {
        if (!row.key.empty()) {
            out += formatted("%s %s\n", row.key.c_str(), row.value.c_str());
        }
    }
    return out;
}

}  // namespace facts
