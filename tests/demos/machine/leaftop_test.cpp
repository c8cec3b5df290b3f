// leaftop: its line, and the two levels of calls that the optimised code keeps.
#include <gtest/gtest.h>

#include "demos_checks.h"
#include "program.h"

namespace {

TEST(Leaftop, PrintsTopOf100) {
    demos::expect_run("leaftop", "top(100) --> 194\n");
}

TEST(LeaftopCode, MainCallsTopAndTopCallsLeaf) {
    demos::expect_call("leaftop", "main", "top");
    demos::expect_call("leaftop", "top", "leaf");
}

}  // namespace
