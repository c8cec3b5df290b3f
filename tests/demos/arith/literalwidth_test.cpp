/*
 * Runs both builds of literalwidth, once with no arguments and once with two, and requires each
 * run to print that build's seventeen lines, nothing on stderr and status 0. The two expected
 * outputs come from one list that differs in a single entry.
 */
#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The first build's output. The second differs in line 8 alone, the decimal dpos64 verdict.
const Lines first_build = {
    "word size = 64",
    "dnegliteral32 = -2147483648 (0x80000000)",
    "hnegliteral32 = -2147483648 (0x80000000)",
    "dpos32 = 0 hpos32 = 1",
    "dpos32a = 0 hpos32a = 0",
    "dnegliteral64 = -9223372036854775808 (0x8000000000000000)",
    "hnegliteral64 = -9223372036854775808 (0x8000000000000000)",
    "dpos64 = 1, hpos64 = 1",
    "dpos64a = 0, hpos64a = 0",
    "h32m1 = -2147483648 (0x80000000).  h32m1pos = 0",
    "h64m1 = -9223372036854775808 (0x8000000000000000).  h64m1pos = 0",
    "2147483647 + 1 -> -2147483648 (0xffffffff80000000)",
    "0x7FFFFFFF + 1 -> -2147483648 (0xffffffff80000000)",
    "2147483649 - 1 -> 2147483648 (0x80000000)",
    "0x80000001 - 1 -> 2147483648 (0x80000000)",
    "-(2147483649 - 1) -> -2147483648 (0xffffffff80000000)",
    "-(0x80000001 - 1) -> 2147483648 (0x80000000)",
};

// Index 7 is the eighth line, the dpos64 verdict: the decimal verdict turns to 0 while the
// hexadecimal one stays 1. Every other line is shared with the first build.
Lines second_build() {
    Lines lines = first_build;
    lines[7] = "dpos64 = 0, hpos64 = 1";
    return lines;
}

struct Build {
    const char *program;
    Lines expected;
};

// Running each build with and without arguments shows that the output does not depend on them. The
// trace names the build and the argument count, so a failure tells which of the four runs broke.
TEST(Literalwidth, EachBuildPrintsItsSeventeenLinesAndIgnoresArguments) {
    for (const Build &build :
         {Build{"literalwidth", first_build}, Build{"literalwidth2", second_build()}}) {
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{}, std::vector<std::string>{"1", "x"}}) {
            SCOPED_TRACE(std::string(build.program) + " with " + std::to_string(args.size()) +
                         " arguments");
            support::Outcome o = support::run_program(build.program, args);
            EXPECT_EQ(support::lines(o.out), build.expected);
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.status, 0);
        }
    }
}

}  // namespace
