#include "cpufreq.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tsc.h"

namespace tidewell {
namespace {

constexpr std::string_view key = "cpu MHz\t\t:";
// Only the front of the file is read: the first processor's entry sits there.
constexpr std::size_t read_limit = 512;

// One measurement: ticks over elapsed microseconds across a 100 ms sleep.
double one_rate() {
    timeval t0{};
    timeval t1{};
    gettimeofday(&t0, nullptr);
    const std::uint64_t c0 = read_tsc();
    usleep(100000);
    const std::uint64_t c1 = read_tsc();
    gettimeofday(&t1, nullptr);
    // A counter that jumped (another core's, or a wrap) spoils this measurement only.
    const std::uint64_t diff = c1 - c0;
    const std::uint32_t ticks =
        diff < (std::uint64_t{1} << 32) ? static_cast<std::uint32_t>(diff) : 0;
    const auto elapsed =
        static_cast<std::uint32_t>((t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_usec - t0.tv_usec));
    return elapsed == 0 ? 0 : static_cast<double>(ticks) / elapsed;
}

}  // namespace

double measured_tsc_rate() {
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        const double rate = one_rate();
        if (rate > best) {
            best = rate;
        }
    }
    return best;
}

double cpu_frequency_from(const char *path) {
    std::FILE *file = std::fopen(path, "r");
    if (file != nullptr) {
        char text[read_limit + 1];
        const std::size_t got = std::fread(text, 1, read_limit, file);
        std::fclose(file);
        text[got] = '\0';
        const std::size_t at = std::string_view(text, got).find(key);
        if (at != std::string_view::npos) {
            return std::strtod(text + at + key.size(), nullptr);
        }
    }
    return measured_tsc_rate();
}

}  // namespace tidewell

extern "C" double getcpufrequency(void) {
    return tidewell::cpu_frequency_from("/proc/cpuinfo");
}
