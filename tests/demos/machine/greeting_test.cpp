// greeting: its line, written by one call of the library's output routine.
#include <gtest/gtest.h>

#include "demos_checks.h"
#include "program.h"

namespace {

TEST(Greeting, PrintsHelloWorld) {
    demos::expect_run("greeting", "Hello, World!\n");
}

TEST(GreetingCode, HworldCallsTheOutputRoutine) {
    demos::expect_call("greeting", "hworld", "puts@plt");
    demos::expect_call("greeting", "main", "hworld");
}

}  // namespace
