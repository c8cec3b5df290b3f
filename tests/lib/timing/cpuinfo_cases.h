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
    {"no-such-file", 0.0},
};

inline std::string fixture_path(const char *name) {
    return support::source_path("tests/lib/timing/fixtures/") + name;
}

// The rate of the first "cpu MHz" line of this machine's /proc/cpuinfo, read independently
// of the readers under test.
inline double machine_mhz() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::smatch match;
    const std::regex rate(R"(^cpu MHz\s*:\s*([0-9.]+))");
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, rate))
            return std::stod(match[1]);
    }
    return 0.0;
}
