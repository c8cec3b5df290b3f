#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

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
constexpr std::int64_t measured_far_below = 4;

[[gnu::format(printf, 2, 3)]] void add(std::string &out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        const std::size_t had = out.size();
        out.resize(had + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data() + had, static_cast<std::size_t>(size) + 1, format, again);
        out.resize(had + static_cast<std::size_t>(size));
    }
    va_end(again);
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

std::string joined_sizes(const std::vector<std::int64_t> &sizes, const char *separator) {
    std::string text;
    for (const std::int64_t bytes : sizes) {
        text += (text.empty() ? "" : separator) + size_text(bytes);
    }
    return text;
}

// The measured size of `level` (1 to 3), 0 where none was found.
std::int64_t measured_at(const MeasuredLevels &m, int level) {
    return level >= 1 && level <= 3 ? m.bytes[level - 1] : 0;
}

// The share of the core's runs near its fastest, in whole per cent: the figure printed and
// the one its verdict is decided on.
long near_percent(const platform::core_rate &core) {
    return core.runs > 0 ? std::lround(100.0 * core.near_runs / core.runs) : 0;
}

void add_rates(std::string &out, const Facts &f) {
    if (f.first_line_mhz > 0.0) {
        add(out,
            "nominal rate        %.3f MHz by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n",
            f.first_line_mhz);
    } else if (f.first_line.mhz != 0.0) {
        add(out,
            "nominal rate        %s MHz on the first \"cpu MHz\" line is refused by the timing"
            " library and mhzwatch (not between 1 MHz and 1 THz)\n",
            mhz_text(f.first_line.mhz).c_str());
    } else {
        add(out,
            "nominal rate        none by the first \"cpu MHz\" line"
            " (timing library, mhzwatch)\n");
    }
    if (tidewell_takes_front(f)) {
        add(out,
            "                    %s MHz by \"cpu MHz\" in the first %zu bytes"
            " (tidewell)\n",
            mhz_text(f.front_mhz).c_str(), platform::front_bytes);
    } else if (f.front_found) {
        add(out,
            "                    %s MHz by \"cpu MHz\" in the first %zu bytes: tidewell refuses"
            " it (not a rate of at least 1 MHz)\n",
            mhz_text(f.front_mhz).c_str(), platform::front_bytes);
    } else {
        add(out,
            "                    none by \"cpu MHz\" in the first %zu bytes"
            " (tidewell measures the counter instead)\n",
            platform::front_bytes);
    }
    if (f.first_line_mhz > 0.0) {
        add(out, "toolkit cycle       %.4f ns: the thread's CPU time at %.3f MHz\n", cycle_ns(f),
            f.first_line_mhz);
    } else {
        add(out,
            "toolkit cycle       %.4f ns: without a rate the timing library counts"
            " nanoseconds\n",
            cycle_ns(f));
    }
    add(out, "time-stamp counter  %.1f MHz measured against CLOCK_MONOTONIC\n", f.tsc_mhz);
    add(out, "core rate now       %.1f MHz measured by a chain of dependent additions", f.core.mhz);
    if (f.first_line_mhz > 0.0) {
        add(out, " (%.2f x nominal)", f.core.mhz / f.first_line_mhz);
    }
    add(out, "\n");
    if (f.core.mhz > 0.0) {
        const long near = near_percent(f.core);
        add(out,
            "                    the fastest of %d runs of %.2f ms; %ld %% of them within"
            " %.0f %% of it: %s\n",
            f.core.runs, static_cast<double>(platform::core_run_additions) / f.core.mhz / 1e3, near,
            100.0 * (1.0 - platform::near_fastest),
            near >= steady_percent
                ? "a rate the core held again and again"
                : "the core was shared or changed its clock, so take it as a lower bound");
    }
    if (!f.line_rates.empty()) {
        const auto [low, high] = std::minmax_element(f.line_rates.begin(), f.line_rates.end());
        if (*high > rates_apart * *low) {
            add(out,
                "WARNING             the \"cpu MHz\" lines disagree, %.3f to %.3f MHz: the clock"
                " follows the load, and the toolkit counts in the first processor's\n",
                *low, *high);
        }
    }
    if (tidewell_takes_front(f) && f.tsc_mhz > 0.0) {
        const double ratio = f.front_mhz / f.tsc_mhz;
        if (ratio > rates_apart || ratio < 1.0 / rates_apart) {
            add(out,
                "WARNING             tidewell's rate is %s x the measured counter's: every"
                " tidewell figure is scaled by it\n",
                mhz_text(ratio).c_str());
        }
    }
}

// The cache table: a column as wide as its widest entry, so that no size is cut.
void add_caches(std::string &out, const Facts &f) {
    const platform::cache_facts &c = f.caches;
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"cache", "kernel", "sysconf", "believed", "measured", "shared by"}};
    std::vector<std::string> notes = {""};
    std::vector<std::string> far_below;
    const std::vector<int> disagree = c.disagreements();
    for (int level = 1; level <= platform::deepest_level; ++level) {
        const platform::cache_level *believed = platform::find_level(c.believed, level);
        const std::int64_t measured = measured_at(f.measured, level);
        if (believed == nullptr && measured == 0) {
            continue;
        }
        const int shared = believed == nullptr ? 0 : believed->shared_cpus;
        rows.push_back(
            {platform::level_name(level), size_text(platform::bytes_at(c.kernel, level)),
             size_text(platform::bytes_at(c.sysconf, level)),
             size_text(believed == nullptr ? 0 : believed->bytes), step_text(measured),
             shared > 0 ? std::to_string(shared) + (shared == 1 ? " CPU" : " CPUs") : "-"});
        const bool flagged = std::find(disagree.begin(), disagree.end(), level) != disagree.end();
        notes.push_back(flagged ? "DISAGREE: the kernel's size is believed" : "");
        if (believed != nullptr && measured > 0 &&
            believed->bytes / measured_far_below > 2 * measured) {
            far_below.push_back(platform::level_name(level) + " measured " + step_text(measured) +
                                ", far below the " + size_text(believed->bytes) + " believed");
        }
    }
    std::vector<std::size_t> widths = {8, 11, 11, 11, 11, 9};
    for (const Row &row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            line += rows[r][k];
            const bool last = k + 1 == rows[r].size() && notes[r].empty();
            if (!last) {
                line += std::string(widths[k] - rows[r][k].size() + 1, ' ');
            }
        }
        add(out, "%s%s\n", line.c_str(), notes[r].c_str());
    }
    if (c.kernel.empty()) {
        add(out, "the kernel describes no caches: sysconf's sizes are believed\n");
    }
    for (const std::string &level : far_below) {
        add(out,
            "WARNING             %s: this process gets only part of it (a guest's share of a"
            " host's cache, or one that others fill)\n",
            level.c_str());
    }
    if (c.line > 0) {
        add(out, "line size           %lld bytes (%s)\n", static_cast<long long>(c.line),
            c.kernel_line > 0 ? "kernel" : "sysconf");
    } else {
        add(out, "line size           unknown\n");
    }
}

void add_pages(std::string &out, const platform::page_facts &p) {
    add(out, "page size           %s",
        p.base_bytes > 0 ? size_text(p.base_bytes).c_str() : "unknown");
    if (!p.huge_known) {
        add(out, "; huge pages unknown (the kernel does not say)\n");
    } else if (p.huge_bytes.empty()) {
        add(out, "; the kernel offers no huge pages\n");
    } else {
        add(out, "; huge pages of %s\n", joined_sizes(p.huge_bytes, ", ").c_str());
    }
    add(out, "transparent huge    %s\n",
        p.transparent_mode.empty()        ? "unknown (the kernel does not say)"
        : p.transparent_mode == "madvise" ? "madvise (only where a program asks for them)"
                                          : p.transparent_mode.c_str());
}

void add_i386(std::string &out, const Facts &f) {
    switch (f.i386.kind) {
        case I386Answer::native:
            if (f.runtime.kind == RuntimeAnswer::missing) {
                add(out,
                    "i386 programs       the kernel runs them, but the 32-bit run-time is missing"
                    " (%s): install %s\n",
                    f.runtime.detail.c_str(), i386_packages);
            } else if (f.runtime.kind == RuntimeAnswer::unknown) {
                add(out,
                    "i386 programs       the kernel runs them; the 32-bit run-time is unknown:"
                    " %s\n",
                    f.runtime.detail.c_str());
            } else {
                add(out, "i386 programs       run natively\n");
            }
            break;
        case I386Answer::refused:
            add(out,
                "i386 programs       refused by the kernel (%s): the toolkit runs them"
                " through qemu-i386\n",
                f.i386.detail.c_str());
            break;
        case I386Answer::interpreted:
            add(out, "i386 programs       handed by the kernel to %s\n", f.i386.detail.c_str());
            break;
        case I386Answer::unknown:
            add(out, "i386 programs       unknown: %s\n", f.i386.detail.c_str());
            break;
    }
}

const char *i386_key(I386Answer::Kind kind) {
    switch (kind) {
        case I386Answer::native:
            return "native";
        case I386Answer::refused:
            return "refused";
        case I386Answer::interpreted:
            return "interpreted";
        case I386Answer::unknown:
            break;
    }
    return "unknown";
}

const char *runtime_key(RuntimeAnswer::Kind kind) {
    switch (kind) {
        case RuntimeAnswer::present:
            return "present";
        case RuntimeAnswer::missing:
            return "missing";
        case RuntimeAnswer::unknown:
            break;
    }
    return "unknown";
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
    add(out, "processor           %s\n",
        f.processor.empty() ? "unknown" : printable(f.processor).c_str());
    add_rates(out, f);
    add_caches(out, f);
    add_pages(out, f.pages);
    add(out, "vector width        %d bits (%s), as tidewell's kernels dispatch\n",
        vector_isa_bits(f.isa), vector_isa_name(f.isa));
    add_i386(out, f);
    return out;
}

std::string keys_text(const Facts &f) {
    std::string out;
    add(out, "processor %s\n", printable(f.processor).c_str());
    add(out, "nominal_mhz %s\n",
        f.first_line_mhz > 0.0 ? mhz_text(f.first_line_mhz).c_str() : "none");
    add(out, "front_mhz %s\n", f.front_found ? mhz_text(f.front_mhz).c_str() : "none");
    add(out, "cycle_ns %.4f\n", cycle_ns(f));
    add(out, "tsc_mhz %.1f\n", f.tsc_mhz);
    add(out, "core_mhz %.1f\n", f.core.mhz);
    add(out, "core_median_mhz %.1f\n", f.core.median_mhz);
    add(out, "core_runs %d\n", f.core.runs);
    add(out, "core_near_runs %d\n", f.core.near_runs);
    const platform::cache_facts &c = f.caches;
    for (int level = 1; level <= platform::deepest_level; ++level) {
        const std::string name = lowercase(platform::level_name(level));
        const platform::cache_level *believed = platform::find_level(c.believed, level);
        add(out, "%s_kernel_bytes %lld\n", name.c_str(),
            static_cast<long long>(platform::bytes_at(c.kernel, level)));
        add(out, "%s_sysconf_bytes %lld\n", name.c_str(),
            static_cast<long long>(platform::bytes_at(c.sysconf, level)));
        add(out, "%s_bytes %lld\n", name.c_str(),
            static_cast<long long>(believed == nullptr ? 0 : believed->bytes));
        add(out, "%s_shared_cpus %d\n", name.c_str(),
            believed == nullptr ? 0 : believed->shared_cpus);
    }
    for (int level = 1; level <= 3; ++level) {
        add(out, "%s_measured_bytes %lld\n", lowercase(platform::level_name(level)).c_str(),
            static_cast<long long>(measured_at(f.measured, level)));
    }
    std::string disagree;
    for (int level : c.disagreements()) {
        disagree += (disagree.empty() ? "" : ",") + platform::level_name(level);
    }
    add(out, "caches_disagree %s\n", disagree.empty() ? "none" : disagree.c_str());
    add(out, "line_bytes %lld\n", static_cast<long long>(c.line));
    add(out, "page_bytes %lld\n", static_cast<long long>(f.pages.base_bytes));
    std::string huge;
    for (const std::int64_t bytes : f.pages.huge_bytes) {
        huge += (huge.empty() ? "" : ",") + std::to_string(bytes);
    }
    add(out, "huge_page_bytes %s\n",
        !f.pages.huge_known ? "unknown"
        : huge.empty()      ? "none"
                            : huge.c_str());
    add(out, "thp_mode %s\n",
        f.pages.transparent_mode.empty() ? "unknown" : f.pages.transparent_mode.c_str());
    add(out, "vector_isa %s\n", vector_isa_name(f.isa));
    add(out, "vector_bits %d\n", vector_isa_bits(f.isa));
    add(out, "i386 %s\n", i386_key(f.i386.kind));
    add(out, "i386_runtime %s\n", runtime_key(f.runtime.kind));
    return out;
}

}  // namespace facts
