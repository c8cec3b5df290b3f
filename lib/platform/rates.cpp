#include "rates.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tsc.h"

namespace groundwork::platform {

namespace {

volatile unsigned long chain_sink;

}  // namespace

double seconds_of(clockid_t id) {
    timespec t;
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double measured_tsc_mhz(double milliseconds) {
    const double t0 = seconds_of(CLOCK_MONOTONIC);
    const std::uint64_t c0 = read_tsc_ordered();
    double t1 = t0;
    while ((t1 - t0) * 1e3 < milliseconds) {
        t1 = seconds_of(CLOCK_MONOTONIC);
    }
    const std::uint64_t c1 = read_tsc_ordered();
    return static_cast<double>(c1 - c0) / ((t1 - t0) * 1e6);
}

core_rate summarised_runs(std::vector<double> mhz) {
    if (mhz.empty()) {
        return {};
    }
    std::sort(mhz.begin(), mhz.end());
    const double fastest = mhz.back();
    const auto near = std::count_if(mhz.begin(), mhz.end(),
                                    [&](double r) { return r >= near_fastest * fastest; });
    return {fastest, mhz[mhz.size() / 2], static_cast<int>(mhz.size()), static_cast<int>(near)};
}

core_rate measured_core_rate(long additions, int runs) {
    std::vector<double> rates;
    for (int r = 0; r < runs && additions > 0; ++r) {
        const double t0 = seconds_of(CLOCK_MONOTONIC);
        add_chain(additions);
        const double t = seconds_of(CLOCK_MONOTONIC) - t0;
        if (t > 0.0) {
            rates.push_back(static_cast<double>(additions) / t / 1e6);
        }
    }
    return summarised_runs(std::move(rates));
}

}  // namespace groundwork::platform

#define GROUNDWORK_STRING(x) #x
#define GROUNDWORK_REPEAT(n) ".rept " GROUNDWORK_STRING(n) "\n\tadd %1, %0\n\t.endr"

// The block is written out as instructions, so that the compiler can neither fold the
// additions into a multiplication nor split the sum; the few that do not fill a block are
// added one at a time, each kept in the chain by an empty asm statement.
extern "C" void add_chain(long n) {
    unsigned long x = 0, y = 3;
    asm volatile("" : "+r"(y));
    for (long i = 0; i < n / GROUNDWORK_CHAIN_BLOCK; ++i) {
        asm volatile(GROUNDWORK_REPEAT(GROUNDWORK_CHAIN_BLOCK) : "+r"(x) : "r"(y));
    }
    for (long i = 0; i < n % GROUNDWORK_CHAIN_BLOCK; ++i) {
        x += y;
        asm volatile("" : "+r"(x));
    }
    groundwork::platform::chain_sink = x;
}
