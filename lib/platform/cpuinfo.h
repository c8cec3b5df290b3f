// Facts of the platform read from /proc/cpuinfo: its one path, and the two rules by which
// the toolkit finds the clock rate in it. The rules differ on purpose: the timing library
// and the clock-rate watch take the first line that mentions the rate, wherever it is; the
// bandwidth tool looks only at the front of the file and measures the rate otherwise.
// The rules are header-only, so that a library with a C interface that reads the file
// (libclock) needs nothing more at link time; the processor's name, which only programs ask
// for, is in the platform library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace groundwork::platform {

inline constexpr char cpuinfo_path[] = "/proc/cpuinfo";

// What the timing library and the clock-rate watch say, in the same words, whenever the
// file gives them no rate.
inline constexpr char no_rate_message[] = "Can't open /proc/cpuinfo to get clock information\n";

// The rate in MHz on the first line that mentions "cpu MHz" anywhere; later lines are not
// looked at, so only the first processor counts. That line must begin with the label (the
// blanks around its colon may be any white space, or none). 0.0 when there is no such
// line, it does not parse, or its rate is not a finite positive number: a negative or
// infinite rate would turn every later measurement into nonsense.
// Lines longer than the buffer are seen in pieces of size - 1 characters.
inline double first_line_mhz(std::FILE *in, char *buf, int size) {
    double mhz = 0.0;
    while (std::fgets(buf, size, in) != nullptr) {
        if (std::strstr(buf, "cpu MHz") != nullptr) {
            if (std::sscanf(buf, "cpu MHz\t: %lf", &mhz) != 1)
                mhz = 0.0;
            break;
        }
    }
    return std::isfinite(mhz) && mhz > 0.0 ? mhz : 0.0;
}

// How much of the file the bandwidth tool reads: the first processor's entry sits there.
inline constexpr std::size_t front_bytes = 512;

// The bandwidth tool's rule: one read of at most front_bytes from the file at `path`, in
// which the text "cpu MHz\t\t:" must lie whole. True with strtod of what follows it in
// *mhz (leading blanks skipped; no number gives 0); false when the file cannot be opened
// or the text is not there.
inline bool front_mhz(const char *path, double *mhz) {
    constexpr std::string_view key = "cpu MHz\t\t:";
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    char text[front_bytes + 1];
    const std::size_t got = std::fread(text, 1, front_bytes, file);
    std::fclose(file);
    text[got] = '\0';
    const std::size_t at = std::string_view(text, got).find(key);
    if (at == std::string_view::npos) {
        return false;
    }
    *mhz = std::strtod(text + at + key.size(), nullptr);
    return true;
}

// The text after the colon of the first line that begins with "model name" in the file at
// `path`, leading blanks skipped; empty when there is no such line or no file.
std::string model_name(const char *path);

}  // namespace groundwork::platform
