// firstlast: its line, and the call with two computed arguments kept as a call.
#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Firstlast, PrintsFirstOf10) {
    demos::expect_run("firstlast", "first(10) --> 99\n");
}

TEST(FirstlastCode, FirstCallsLastAndReturnsThroughIt) {
    auto first = support::disassemble(support::bin_path("firstlast"), "first");
    EXPECT_TRUE(support::calls(first, "last")) << support::listing(first);
    EXPECT_FALSE(support::jumps_to(first, "last")) << support::listing(first);
}

}  // namespace
