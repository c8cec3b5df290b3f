/*
 * Exercises run with real shell commands and a freshly compiled 32-bit program, covering stream
 * capture and exit status, input and working directory, data larger than a pipe holds, ending
 * signals, a child that ignores its input and a missing program, plus the lines splitter.
 */
#include "program.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

using support::Outcome;
using support::run;

TEST(Run, CapturesBothStreamsAndTheExitStatus) {
    Outcome o = run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(o.out, "out\n");
    EXPECT_EQ(o.err, "err\n");
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.signal, 0);
}

TEST(Run, FeedsInputAndRunsInTheGivenDirectory) {
    support::TempDir dir;
    Outcome o = run({"/bin/sh", "-c", "cat; pwd"}, {.input = "typed\n", .cwd = dir.path()});
    EXPECT_EQ(support::lines(o.out), (std::vector<std::string>{"typed", dir.path()}));
}

TEST(Run, LargeInputAndOutputDoNotDeadlock) {
    std::string big(1 << 20, 'x');
    // A megabyte is far more than a pipe buffer holds, so cat soon blocks writing output while
    // input remains; the test finishes only because pump drains output in the same loop that
    // writes input.
    Outcome o = run({"cat"}, {.input = big});
    EXPECT_EQ(o.out.size(), big.size());
}

TEST(Run, ReportsTheSignalThatEndedTheProgram) {
    Outcome o = run({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.signal, SIGTERM);
}

TEST(Run, ChildThatIgnoresItsInputDoesNotKillTheTest) {
    // true exits without reading; the later writes fail with EPIPE, and SIGPIPE, blocked while
    // pump runs, does not end the test process.
    Outcome o = run({"true"}, {.input = std::string(1 << 20, 'y')});
    EXPECT_EQ(o.status, 0);
}

TEST(Run, MissingProgramIsAFailureNotASuccess) {
    Outcome o = run({"/nonexistent/program"});
    // 127 is the status child_exec exits with when exec comes back.
    EXPECT_EQ(o.status, 127);
}

TEST(Run, I386ProgramRunsNativelyOrThroughTheEmulator) {
    support::TempDir dir;
    std::string source =
        dir.write("answer.c",
                  "#include <stdio.h>\n"
                  "int main(void) { printf(\"%zu\\n\", sizeof(long)); return 7; }\n");
    std::string program = dir.file("answer");
    ASSERT_EQ(run({TOOLKIT_C_COMPILER, "-m32", source, "-o", program}).status, 0);
    EXPECT_EQ(support::elf_target(program).elf_class, 1);
    EXPECT_EQ(support::elf_target(program).machine, 3);
    EXPECT_EQ(support::elf_target(source).elf_class, 0) << "a C source is no ELF file";
    Outcome o = run({program});
    // A long of 4 bytes shows that the program ran as 32-bit code, natively or emulated.
    EXPECT_EQ(o.out, "4\n");
    EXPECT_EQ(o.status, 7);
}

TEST(Lines, SplitsAtNewlines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(support::lines(""), V{});
    EXPECT_EQ(support::lines("a\n"), V{"a"});
    EXPECT_EQ(support::lines("a\n\nb"), (V{"a", "", "b"}));
}

}  // namespace
