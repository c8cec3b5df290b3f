// The two rules for the clock rate in a cpuinfo text side by side: the first line that
// mentions the rate (timing library, clock-rate watch), and the exact text in the first
// 512 bytes (bandwidth tool); the processor's name, and every processor's rate.
#include "cpuinfo.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cpuinfo_cases.h"
#include "program.h"

namespace {

namespace platform = groundwork::platform;

struct RuleCase {
    const char *name;
    std::string text;
    double first_line;  // 0.0: no usable rate
    bool in_front;      // the bandwidth tool finds its text
    double front;       // and what strtod makes of what follows it
};

std::string fixture(const char *name) {
    return support::read_file(fixture_path(name));
}

TEST(CpuinfoRules, EachReaderKeepsItsOwnRule) {
    const double nan = std::nan("");
    const RuleCase cases[] = {
        {"two processors", fixture("cpuinfo-two-cpus"), 2400.0, true, 2400.0},
        // The first mention is indented: no rate for the first rule, whose search ends
        // there; the tool finds its text anywhere in the front.
        {"indented", fixture("cpuinfo-indented"), 0.0, true, 1800.0},
        {"no blanks", fixture("cpuinfo-no-blanks"), 2400.5, false, 0.0},
        {"unparsable", fixture("cpuinfo-unparsable"), 0.0, true, 0.0},
        {"zero", fixture("cpuinfo-zero"), 0.0, true, 0.0},
        {"negative", fixture("cpuinfo-negative"), 0.0, true, -2400.0},
        // The rate's line starts at byte 511: beyond the tool's 512 bytes.
        {"long line", fixture("cpuinfo-long-line"), 1234.5, false, 0.0},
        {"no rate", fixture("cpuinfo-no-rate"), 0.0, false, 0.0},
        // A rate line without its colon: neither rule reads past where it would be.
        {"no colon", fixture("cpuinfo-no-colon"), 0.0, false, 0.0},
        {"empty", "", 0.0, false, 0.0},
        // Rates no processor has: the first rule takes none of them, the tool's rule gives
        // them as they are (the tool refuses what is below 1 MHz itself).
        {"tiny", "cpu MHz\t\t: 1e-300\n", 0.0, true, 1e-300},
        {"huge", "cpu MHz\t\t: 1e300\n", 0.0, true, 1e300},
        {"not a number", "cpu MHz\t\t: nan\n", 0.0, true, nan},
        {"infinite", "cpu MHz\t\t: inf\n", 0.0, true, INFINITY},
        {"below 1 MHz", "cpu MHz\t\t: 0.5\n", 0.0, true, 0.5},
        {"the edges", "cpu MHz\t\t: 1\n", 1.0, true, 1.0},
        {"above 1 THz", "cpu MHz\t: 1000001\n", 0.0, false, 0.0},
        // The text ends where a line reader would see its end.
        {"a NUL before the rate", std::string("model name\t: x\0\ncpu MHz\t: 2000\n", 32), 0.0,
         false, 0.0},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::first_line_mhz(c.text), c.first_line);
        double front = 0.0;
        EXPECT_EQ(platform::front_mhz(c.text, &front), c.in_front);
        if (std::isnan(c.front)) {
            EXPECT_TRUE(std::isnan(front)) << front;
        } else {
            EXPECT_EQ(front, c.front);
        }
    }
    double untouched = 7.0;
    EXPECT_FALSE(platform::front_mhz("/nonexistent/cpuinfo", &untouched));
    EXPECT_FALSE(platform::front_mhz(std::string_view("model name\t: x\n"), &untouched));
    EXPECT_EQ(untouched, 7.0);
}

// The first rule as the file readers take it: the same figure from the file as from its text.
TEST(CpuinfoRules, TheFileReadersApplyTheTextRules) {
    for (const CpuinfoCase &c : cpuinfo_cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(platform::first_line_mhz(fixture_path(c.fixture).c_str()), c.mhz);
    }
    double front = 0.0;
    ASSERT_TRUE(platform::front_mhz(fixture_path("cpuinfo-two-cpus").c_str(), &front));
    EXPECT_EQ(front, 2400.0);
}

// What the first rule found, usable or not, for a tool that says why it took no rate.
TEST(CpuinfoRules, TheFirstLineFindingKeepsAnUnusableRate) {
    EXPECT_FALSE(platform::first_line_finding("model name\t: x\n").mentioned);
    const auto tiny = platform::first_line_finding("cpu MHz\t\t: 1e-300\ncpu MHz\t\t: 2000\n");
    EXPECT_TRUE(tiny.mentioned);
    EXPECT_EQ(tiny.mhz, 1e-300);
    const auto unparsable = platform::first_line_finding(fixture("cpuinfo-unparsable"));
    EXPECT_TRUE(unparsable.mentioned);
    EXPECT_EQ(unparsable.mhz, 0.0);
}

TEST(CpuinfoModelName, TheFirstModelNameLine) {
    struct NameCase {
        const char *name;
        std::string text;
        std::string model;
    };
    const NameCase cases[] = {
        {"two processors", fixture("cpuinfo-two-cpus"), "Example CPU"},
        {"no rate", fixture("cpuinfo-no-rate"), "Example CPU @ 2.40GHz"},
        {"indented", fixture("cpuinfo-indented"), ""},
        {"blank", "model name\t:   \n", ""},
        {"without its colon", "model name X\nmodel name\t: Y\n", "Y"},
        // Exactly as the file has it: printing it safely is the printer's business.
        {"control characters", "model name\t: A\x1b[2JB\n", "A\x1b[2JB"},
        {"the last line, unended", "model name\t: Z", "Z"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::model_name(c.text), c.model);
    }
}

TEST(CpuinfoEveryLine, EveryProcessorsUsableRate) {
    EXPECT_EQ(platform::every_line_mhz(fixture("cpuinfo-two-cpus")),
              (std::vector<double>{2400.0, 3100.0}));
    EXPECT_EQ(platform::every_line_mhz("cpu MHz\t\t: 800\ncpu MHz\t\t: nan\n  cpu MHz\t: 900\n"
                                       "cpu MHz\t\t: 4200.5\n"),
              (std::vector<double>{800.0, 4200.5}));
    EXPECT_TRUE(platform::every_line_mhz("").empty());
}

}  // namespace
