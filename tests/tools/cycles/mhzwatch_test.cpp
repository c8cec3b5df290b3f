/*
 * Runs mhzwatch as a separate process: a count of 3 must give three tab-separated lines of index,
 * reading and highest reading so far, and a count below one no output at all.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cpuinfo_cases.h"
#include "program.h"

namespace {

TEST(MhzWatch, PrintsEachReadingWithTheHighestSoFar) {
    SKIP_WITHOUT_MACHINE_RATE();
    support::Outcome r = support::run_program("mhzwatch", {"3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto lines = support::lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const std::regex reading(R"((\d+)\t(\d+\.\d\d)\t(\d+\.\d\d))");
    double highest = 0.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, reading)) << lines[i];
        // Indexes count from 0.
        EXPECT_EQ(std::stoul(m[1]), i);
        double mhz = std::stod(m[2]);
        EXPECT_GT(mhz, 0.0);
        if (mhz > highest)
            highest = mhz;
        // Readings of 2400.00 then 2300.00 give 2400.00 in the third column of both lines.
        EXPECT_DOUBLE_EQ(std::stod(m[3]), highest) << lines[i];
    }
}

TEST(MhzWatch, NoReadingsForACountBelowOne) {
    // A word is taken as a count below one: exit 0 and no output.
    for (const char *arg : {"0", "-3", "often"}) {
        SCOPED_TRACE(arg);
        support::Outcome r = support::run_program("mhzwatch", {arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
