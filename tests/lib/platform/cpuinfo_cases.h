// Small cpuinfo texts and the rate that each one reports, shared by the tests of the two
// readers of the clock rate (which differ in what they do without a rate).
#pragma once

#include <fstream>
#include <regex>
#include <string>

#include "program.h"

struct CpuinfoCase {
    const char *fixture;
    double mhz;  // 0.0: the text holds no usable rate
};

inline const CpuinfoCase cpuinfo_cases[] = {
    {"cpuinfo-two-cpus", 2400.0},   // only the first processor counts
    {"cpuinfo-no-blanks", 2400.5},  // the blanks around the colon may be missing
    {"cpuinfo-long-line", 1234.5},  // read in 511-character pieces: a piece starts a line
    {"cpuinfo-no-rate", 0.0},
    {"cpuinfo-indented", 0.0},    // the first mention ends the search,
                                  // well-formed or not
    {"cpuinfo-unparsable", 0.0},  // likewise
    {"cpuinfo-zero", 0.0},
    {"cpuinfo-negative", 0.0},
    {"cpuinfo-tiny", 0.0},  // rates no processor has: 1e-300 and 1e300 MHz
    {"cpuinfo-huge", 0.0},
    {"no-such-file", 0.0},
};

inline std::string fixture_path(const char *name) {
    return support::source_path("tests/lib/platform/fixtures/") + name;
}

// The rate of this machine's /proc/cpuinfo by the readers' rule (the first line that
// mentions "cpu MHz" must begin with it), read independently of the readers under test;
// 0.0 when it has none.
inline double machine_mhz() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::smatch match;
    const std::regex rate(R"(^cpu MHz\s*:\s*([0-9]*\.?[0-9]+))");
    while (std::getline(in, line)) {
        if (line.find("cpu MHz") != std::string::npos)
            return std::regex_search(line, match, rate) ? std::stod(match[1]) : 0.0;
    }
    return 0.0;
}

// For a test about this machine's own rate: on a host whose /proc/cpuinfo gives none (no
// "cpu MHz" line, as on many virtual machines and other architectures) there is nothing to
// check, and the readers' fallback is covered by the fixtures.
#define SKIP_WITHOUT_MACHINE_RATE() \
    if (machine_mhz() <= 0.0)       \
    GTEST_SKIP() << "this machine's /proc/cpuinfo has no usable \"cpu MHz\" line"
