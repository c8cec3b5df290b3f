#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
    std::vector<std::string> args;
    const char *line;
};

// Each run prints the sum line alone: the carry tests agree with their references, with and
// without a carry. Arguments are read by strtoul with base 0 and cut to 32 bits.
TEST(Sumwrap, PrintsTheWrappedSumAndNoDisagreement) {
    const Case cases[] = {
        {{}, "x = 4294967295, y = 4294967295, x+y = 4294967294"},
        {{"7"}, "x = 7, y = 4294967295, x+y = 6"},
        {{"1", "4294967295"}, "x = 1, y = 4294967295, x+y = 0"},
        {{"1", "4294967294"}, "x = 1, y = 4294967294, x+y = 4294967295"},
        {{"4294967296"}, "x = 0, y = 4294967295, x+y = 4294967295"},
        {{"0x10", "010"}, "x = 16, y = 8, x+y = 24"},
        {{"-1", "2"}, "x = 4294967295, y = 2, x+y = 1"},
        {{"junk", "5"}, "x = 0, y = 5, x+y = 5"},
        {{"3", "4", "ignored"}, "x = 3, y = 4, x+y = 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        support::Outcome o = support::run_program("sumwrap", c.args);
        EXPECT_EQ(support::lines(o.out), std::vector<std::string>{c.line});
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }
}

}  // namespace
