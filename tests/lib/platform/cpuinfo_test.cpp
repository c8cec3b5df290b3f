// The two rules for the clock rate in a cpuinfo text side by side: the first line that
// mentions the rate (timing library, clock-rate watch), and the exact text in the first
// 512 bytes (bandwidth tool); and the processor's name.
#include "cpuinfo.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace {

namespace platform = groundwork::platform;

struct RuleCase {
    const char *fixture;
    double first_line;  // 0.0: no usable rate
    bool in_front;      // the bandwidth tool finds its text
    double front;       // and what strtod makes of what follows it
};

TEST(CpuinfoRules, EachReaderKeepsItsOwnRule) {
    const RuleCase cases[] = {
        {"cpuinfo-two-cpus", 2400.0, true, 2400.0},
        // The first mention is indented: no rate for the first rule, whose search ends
        // there; the tool finds its text anywhere in the front.
        {"cpuinfo-indented", 0.0, true, 1800.0},
        {"cpuinfo-no-blanks", 2400.5, false, 0.0},
        {"cpuinfo-unparsable", 0.0, true, 0.0},
        {"cpuinfo-zero", 0.0, true, 0.0},
        {"cpuinfo-negative", 0.0, true, -2400.0},
        // The rate's line starts at byte 511: beyond the tool's 512 bytes.
        {"cpuinfo-long-line", 1234.5, false, 0.0},
        {"cpuinfo-no-rate", 0.0, false, 0.0},
        // A rate line without its colon: neither rule reads past where it would be.
        {"cpuinfo-no-colon", 0.0, false, 0.0},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = support::source_path("tests/lib/platform/fixtures/") + c.fixture;
        std::FILE *in = std::fopen(path.c_str(), "r");
        ASSERT_NE(in, nullptr);
        char buf[512];
        EXPECT_EQ(platform::first_line_mhz(in, buf, sizeof buf), c.first_line);
        std::fclose(in);
        double front = 0.0;
        EXPECT_EQ(platform::front_mhz(path.c_str(), &front), c.in_front);
        EXPECT_EQ(front, c.front);
    }
    double untouched = 7.0;
    EXPECT_FALSE(platform::front_mhz("/nonexistent/cpuinfo", &untouched));
    EXPECT_EQ(untouched, 7.0);
}

TEST(CpuinfoModelName, TheFirstModelNameLine) {
    struct NameCase {
        const char *fixture;
        const char *name;
    };
    const NameCase cases[] = {
        {"cpuinfo-two-cpus", "Example CPU"},
        {"cpuinfo-no-rate", "Example CPU @ 2.40GHz"},
        {"cpuinfo-indented", ""},
        {"no-such-file", ""},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = support::source_path("tests/lib/platform/fixtures/") + c.fixture;
        EXPECT_EQ(platform::model_name(path.c_str()), c.name);
    }
    support::TempDir dir;
    EXPECT_EQ(platform::model_name(dir.write("blank", "model name\t:   \n").c_str()), "");
    EXPECT_EQ(
        platform::model_name(dir.write("colonless", "model name X\nmodel name\t: Y\n").c_str()),
        "Y");
}

}  // namespace
