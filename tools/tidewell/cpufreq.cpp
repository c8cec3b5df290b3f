#include "cpufreq.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

#include "cpuinfo.h"
#include "tsc.h"

namespace tidewell {
namespace {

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
    double rate = 0;
    return groundwork::platform::front_mhz(path, &rate) ? rate : measured_tsc_rate();
}

}  // namespace tidewell

extern "C" double getcpufrequency(void) {
    return tidewell::cpu_frequency_from(groundwork::platform::cpuinfo_path);
}
