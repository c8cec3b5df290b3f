// Facts of the platform read from the text of /proc/cpuinfo: its one path, and the two rules
// by which the toolkit finds the clock rate in it. The rules differ on purpose: the timing
// library and the clock-rate watch take the first line that mentions the rate, wherever it
// is; the bandwidth tool looks only at the front of the file and measures the rate
// otherwise. Every rule is a function of text, so that a caller reads the file once and
// hands the same text to each rule.
// The rules are header-only and use nothing of the C++ run-time, so that a library with a C
// interface that reads the file (libclock) needs nothing more at link time; the processor's
// name and the spread of the rates, which only programs ask for, are in the platform library.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_read.h"

namespace groundwork::platform {

inline constexpr char cpuinfo_path[] = "/proc/cpuinfo";

// What the timing library and the clock-rate watch say, in the same words, whenever the
// file gives them no rate.
inline constexpr char no_rate_message[] = "Can't open /proc/cpuinfo to get clock information\n";

// No processor clock ticks slower than 1 MHz (tidewell refuses such a rate) or faster than
// 1 THz: a rate outside would turn every later figure into nonsense (1e-300 MHz makes every
// count 0, 1e300 MHz every count astronomical). NaN is outside too.
inline constexpr double lowest_mhz = 1.0;
inline constexpr double highest_mhz = 1e6;
inline bool plausible_mhz(double mhz) {
    return mhz >= lowest_mhz && mhz <= highest_mhz;
}

// The first-line rule sees the text as a reader with a 512-byte line buffer would: lines
// longer than line_piece characters come in pieces of that many, and each piece counts as
// a line of its own.
inline constexpr std::size_t line_piece = 511;

// The first-line rule's finding: whether a line mentions "cpu MHz" at all, and the rate on
// the first one that does when it begins with the label (the blanks around its colon may
// be any white space, or none); 0.0 when that line does not parse. Later lines are not
// looked at, so only the first processor counts.
struct first_line_rate {
    bool mentioned = false;
    double mhz = 0.0;
};

// (substr is not used here and below: its range check would bring in the C++ run-time.)
inline first_line_rate first_line_finding(std::string_view text) {
    // A NUL ends what a line reader would look at.
    const std::size_t nul = text.find('\0');
    text = std::string_view(text.data(), nul == std::string_view::npos ? text.size() : nul);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        end = end - at > line_piece ? at + line_piece : end;
        const std::string_view piece(text.data() + at, end - at);
        if (piece.find("cpu MHz") != std::string_view::npos) {
            char line[line_piece + 1];
            std::memcpy(line, piece.data(), piece.size());
            line[piece.size()] = '\0';
            first_line_rate found{true, 0.0};
            if (std::sscanf(line, "cpu MHz\t: %lf", &found.mhz) != 1) {
                found.mhz = 0.0;
            }
            return found;
        }
        at = end;
    }
    return {};
}

// The timing library's and the clock-rate watch's rate in MHz: the first line's, or 0.0
// when there is none, it does not parse, or it is not plausible.
inline double first_line_mhz(std::string_view text) {
    const double mhz = first_line_finding(text).mhz;
    return plausible_mhz(mhz) ? mhz : 0.0;
}

// How much of the file every reader of it reads: the timing library, the clock-rate watch
// and machinefacts read this front of it and nothing beyond (a longer file is not refused),
// so that each says the same of one file; the bandwidth tool's rule looks only at the first
// front_bytes of it. The first processor's entry lies in the first few hundred bytes; a file
// of a thousand processors is a few megabytes, and a file of more is read for its front.
inline constexpr std::size_t cpuinfo_window = 1 << 20;

// At most `size` bytes from the start of the named input, read through the one bounded
// reader (no wait on a FIFO without a writer, a device refused), their count in *got; 0, or
// the reader's error (an errno value or a BOUNDED_READ_ code).
inline int read_front(const char *path, char *buf, std::size_t size, std::size_t *got) {
    int fd = -1;
    struct stat st;
    *got = 0;
    // Only the front is read: a longer input is not refused for its size.
    if (const int error = bounded_open(path, static_cast<std::size_t>(-1), &fd, &st); error != 0) {
        return error;
    }
    const int error = bounded_fill(fd, buf, size, got);
    close(fd);
    return error;
}

// The same as a count, or -1 when the input cannot be opened or read.
inline long front_of_file(const char *path, char *buf, std::size_t size) {
    std::size_t got = 0;
    return read_front(path, buf, size, &got) == 0 ? static_cast<long>(got) : -1;
}

// The first-line rule on the front of the file at `path` (cpuinfo_window); 0.0 also when
// the file cannot be read.
inline double first_line_mhz(const char *path) {
    char *text = static_cast<char *>(std::malloc(cpuinfo_window));
    const long got = text == nullptr ? -1 : front_of_file(path, text, cpuinfo_window);
    const double mhz =
        got < 0 ? 0.0 : first_line_mhz(std::string_view(text, static_cast<std::size_t>(got)));
    std::free(text);
    return mhz;
}

// How much of the file the bandwidth tool reads: the first processor's entry sits there.
inline constexpr std::size_t front_bytes = 512;

// The bandwidth tool's rule: in the first front_bytes of the text, the text "cpu MHz\t\t:"
// must lie whole. True with strtod of what follows it in *mhz (leading blanks skipped; no
// number gives 0), whatever the number is: the tool itself refuses a rate below lowest_mhz.
// False, with *mhz untouched, when the text is not there.
inline bool front_mhz(std::string_view text, double *mhz) {
    constexpr std::string_view key = "cpu MHz\t\t:";
    text = std::string_view(text.data(), text.size() < front_bytes ? text.size() : front_bytes);
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) {
        return false;
    }
    char rest[front_bytes + 1];
    const std::string_view after(text.data() + at + key.size(), text.size() - at - key.size());
    std::memcpy(rest, after.data(), after.size());
    rest[after.size()] = '\0';
    *mhz = std::strtod(rest, nullptr);
    return true;
}

// The bandwidth tool's rule on the file at `path`: at most front_bytes from its start.
// False when the file cannot be read or the text is not in its front.
inline bool front_mhz(const char *path, double *mhz) {
    char text[front_bytes];
    const long got = front_of_file(path, text, front_bytes);
    return got >= 0 && front_mhz(std::string_view(text, static_cast<std::size_t>(got)), mhz);
}

// The file's window (cpuinfo_window) as text for a program that reads it once for every
// rule; `error` is 0 or the bounded reader's code (an errno value or a BOUNDED_READ_ one).
struct cpuinfo_text {
    std::string text;
    int error = 0;
};
cpuinfo_text read_cpuinfo_window(const char *path);

// The text after the colon of the first line that begins with "model name", leading
// blanks skipped, exactly as the file has it; empty when there is no such line.
std::string model_name(std::string_view text);

// The rates of every line that begins with "cpu MHz" and parses to a plausible rate, in
// the order of the file (one per processor): on a machine whose clock follows the load
// they differ widely.
std::vector<double> every_line_mhz(std::string_view text);

}  // namespace groundwork::platform
