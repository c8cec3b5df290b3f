// greeting: its line, written by one call of the library's output routine.
#include <gtest/gtest.h>

#include "demos_code.h"
#include "program.h"

namespace {

// Runs the built program and requires exit status 0, empty standard error and this exact line.
TEST(Greeting, PrintsHelloWorld) {
    auto run = support::run_program("greeting");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Hello, World!\n");
}

// puts@plt is the call through the linkage table to the C library's puts; main must still call
// hworld rather than absorb it.
TEST(GreetingCode, HworldCallsTheOutputRoutine) {
    const std::string binary = support::bin_path("greeting");
    auto hworld = support::disassemble(binary, "hworld");
    EXPECT_TRUE(demos::calls(hworld, "puts@plt")) << support::listing(hworld);
    auto main = support::disassemble(binary, "main");
    EXPECT_TRUE(demos::calls(main, "hworld")) << support::listing(main);
}

}  // namespace
