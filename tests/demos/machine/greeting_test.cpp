// greeting: its line, written by one call of the library's output routine.
#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Greeting, PrintsHelloWorld) {
    demos::expect_run("greeting", "Hello, World!\n");
}

TEST(GreetingCode, HworldCallsTheOutputRoutine) {
    const std::string binary = support::bin_path("greeting");
    support::expect_call(binary, "hworld", "puts@plt");
    support::expect_call(binary, "main", "hworld");
}

}  // namespace
