#include "machine_code.h"
#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
};

// Verdict 1 of each line compares an unsigned difference with zero: "longer" whenever the
// lengths differ, "shorter" never. Verdict 2 compares the lengths themselves.
TEST(Lencompare, PrintsTheFlawedAndTheSoundVerdicts) {
    const Case cases[] = {
        {{},
         {"'howdy':'doddy'.  Longer 1? : 0.  Longer 2? : 0",
          "'howdy':'doddy'.  Shorter 1? : 0.  Shorter 2? : 0"}},
        {{"abc", "abcdef"},
         {"'abc':'abcdef'.  Longer 1? : 1.  Longer 2? : 0",
          "'abc':'abcdef'.  Shorter 1? : 0.  Shorter 2? : 1"}},
        {{"abcdef", "abc"},
         {"'abcdef':'abc'.  Longer 1? : 1.  Longer 2? : 1",
          "'abcdef':'abc'.  Shorter 1? : 0.  Shorter 2? : 0"}},
        {{"", "a"},
         {"'':'a'.  Longer 1? : 1.  Longer 2? : 0", "'':'a'.  Shorter 1? : 0.  Shorter 2? : 1"}},
        {{"solo"},
         {"'solo':'doddy'.  Longer 1? : 1.  Longer 2? : 0",
          "'solo':'doddy'.  Shorter 1? : 0.  Shorter 2? : 1"}},
        {{"ab", "cd", "ignored"},
         {"'ab':'cd'.  Longer 1? : 0.  Longer 2? : 0",
          "'ab':'cd'.  Shorter 1? : 0.  Shorter 2? : 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines[0]);
        support::Outcome o = support::run_program("lencompare", c.args);
        EXPECT_EQ(support::lines(o.out), c.lines);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }
}

// An unsigned difference is never below zero, so the compiler drops the comparison and both
// strlen calls with it.
TEST(Lencompare, StrshorterComputesNeitherLength) {
    auto code = support::disassemble(support::bin_path("lencompare"), "strshorter");
    ASSERT_FALSE(code.empty());
    EXPECT_FALSE(support::callees(code, "strshorter").contains("strlen")) << support::listing(code);
}

}  // namespace
