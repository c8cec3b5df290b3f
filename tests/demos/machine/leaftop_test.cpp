// leaftop: its line, and the two levels of calls that the optimised code keeps.
#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Leaftop, PrintsTopOf100) {
    demos::expect_run("leaftop", "top(100) --> 194\n");
}

TEST(LeaftopCode, MainCallsTopAndTopCallsLeaf) {
    const std::string binary = support::bin_path("leaftop");
    support::expect_call(binary, "main", "top");
    support::expect_call(binary, "top", "leaf");
}

}  // namespace
