// firstlast: its line, and the call with two computed arguments kept as a call.
#include <gtest/gtest.h>

#include "demos_code.h"
#include "program.h"

namespace {

TEST(Firstlast, PrintsFirstOf10) {
    auto run = support::run_program("firstlast");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "first(10) --> 99\n");
}

TEST(FirstlastCode, FirstCallsLastAndReturnsThroughIt) {
    auto first = support::disassemble(support::bin_path("firstlast"), "first");
    EXPECT_TRUE(demos::calls(first, "last")) << support::listing(first);
    EXPECT_FALSE(demos::jumps_to(first, "last")) << support::listing(first);
}

}  // namespace
