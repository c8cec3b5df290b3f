// leaftop: its line, and the two levels of calls that the optimised code keeps.
#include <gtest/gtest.h>

#include "demos_code.h"
#include "program.h"

namespace {

TEST(Leaftop, PrintsTopOf100) {
    auto run = support::run_program("leaftop");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "top(100) --> 194\n");
}

TEST(LeaftopCode, MainCallsTopAndTopCallsLeaf) {
    const std::string binary = support::bin_path("leaftop");
    auto top = support::disassemble(binary, "top");
    EXPECT_TRUE(demos::calls(top, "leaf")) << support::listing(top);
    auto main = support::disassemble(binary, "main");
    EXPECT_TRUE(demos::calls(main, "top")) << support::listing(main);
}

}  // namespace
