#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
    std::vector<std::string> args;
    const char *line;
};

// Every run, in or out of range, prints its one line and ends with status 0.
void expect_one_line(const Case &c) {
    SCOPED_TRACE(c.line);
    support::Outcome o = support::run_program("lengthloop", c.args);
    EXPECT_EQ(support::lines(o.out), std::vector<std::string>{c.line});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

TEST(Lengthloop, SumsCountsThatStayInsideTheArray) {
    const Case cases[] = {
        {{}, "First 5 elements sum to 15.000000"},
        {{"1"}, "First 1 elements sum to 1.000000"},
        {{"3"}, "First 3 elements sum to 6.000000"},
        {{"5"}, "First 5 elements sum to 15.000000"},
        {{"2junk"}, "First 2 elements sum to 3.000000"},
        {{"junk"}, "First 5 elements sum to 15.000000"},  // no conversion: the default stays
    };
    for (const Case &c : cases) {
        expect_one_line(c);
    }
}

// The unsigned bound n - 1 would take the loop past the fifth element: for 0 it wraps, a
// negative count is huge once read as unsigned, and from 6 on it is simply too large. The
// program says so instead of reading outside the array.
TEST(Lengthloop, RefusesCountsWhoseBoundLeavesTheArray) {
    const Case cases[] = {
        {{"0"},
         "First 0 elements: bound 0 - 1 = 4294967295 runs past the 5-element array, "
         "not summed"},
        {{"-1"},
         "First 4294967295 elements: bound 4294967295 - 1 = 4294967294 runs past the "
         "5-element array, not summed"},
        {{"-2147483648"},
         "First 2147483648 elements: bound 2147483648 - 1 = 2147483647 runs "
         "past the 5-element array, not summed"},
        {{"-2147483647"},
         "First 2147483649 elements: bound 2147483649 - 1 = 2147483648 runs "
         "past the 5-element array, not summed"},
        {{"6"}, "First 6 elements: bound 6 - 1 = 5 runs past the 5-element array, not summed"},
        {{"2147483647"},
         "First 2147483647 elements: bound 2147483647 - 1 = 2147483646 runs "
         "past the 5-element array, not summed"},
        {{"1000000"},
         "First 1000000 elements: bound 1000000 - 1 = 999999 runs past the "
         "5-element array, not summed"},
    };
    for (const Case &c : cases) {
        expect_one_line(c);
    }
}

}  // namespace
