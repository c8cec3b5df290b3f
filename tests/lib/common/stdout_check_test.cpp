#include "stdout_check.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "program.h"
#include "sigpipe_ignored.h"

namespace {

// A stream for writing on a pipe whose reading end is already closed.
FILE *pipe_without_reader() {
    int ends[2];
    if (pipe(ends) != 0)
        return nullptr;
    close(ends[0]);
    return fdopen(ends[1], "w");
}

// A stream whose descriptor is closed behind its back, as for a program started with its
// standard output closed.
FILE *stream_without_descriptor() {
    FILE *stream = std::fopen("/dev/null", "w");
    if (stream != nullptr)
        close(fileno(stream));
    return stream;
}

struct CloseCase {
    const char *name;
    std::function<FILE *(const support::TempDir &)> open;
    const char *text;  // written before the check; may be empty
    bool flush_first;  // the program flushed before the check, as before a long computation
    int expected;
};

TEST(StdoutCheckClose, TellsWhetherWhatWasWrittenReachedTheFile) {
    const SigpipeIgnored quiet_pipe;
    const CloseCase cases[] = {
        {"regular file", [](const auto &dir) { return std::fopen(dir.file("out").c_str(), "w"); },
         "all of it\n", false, 0},
        {"regular file, flushed",
         [](const auto &dir) { return std::fopen(dir.file("out").c_str(), "w"); }, "all of it\n",
         true, 0},
        {"full device", [](const auto &) { return std::fopen("/dev/full", "w"); }, "lost\n", false,
         ENOSPC},
        // The failed flush emptied the buffer: only the error flag is left to tell.
        {"full device, flushed", [](const auto &) { return std::fopen("/dev/full", "w"); },
         "lost\n", true, STDOUT_CHECK_EARLIER_FAILURE},
        {"full device, nothing written", [](const auto &) { return std::fopen("/dev/full", "w"); },
         "", false, 0},
        {"pipe without reader", [](const auto &) { return pipe_without_reader(); }, "lost\n", false,
         EPIPE},
        {"closed descriptor", [](const auto &) { return stream_without_descriptor(); }, "lost\n",
         false, EBADF},
        {"closed descriptor, nothing written",
         [](const auto &) { return stream_without_descriptor(); }, "", false, 0},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const support::TempDir dir;
        FILE *stream = c.open(dir);
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        std::fputs(c.text, stream);
        if (c.flush_first)
            std::fflush(stream);
        EXPECT_EQ(stdout_check_close(stream), c.expected);
        if (c.expected == 0 && *c.text != '\0')
            EXPECT_EQ(support::read_file(dir.file("out")), c.text);
    }
}

TEST(StdoutCheckReport, SaysWhichProgramLostItsOutputAndWhy) {
    struct {
        int failure;
        const char *line;
    } cases[] = {
        {ENOSPC, "mhzwatch: write error on standard output: No space left on device\n"},
        {EPIPE, "mhzwatch: write error on standard output: Broken pipe\n"},
        {STDOUT_CHECK_EARLIER_FAILURE,
         "mhzwatch: write error on standard output: an earlier write failed\n"},
    };
    for (const auto &c : cases) {
        char *text = nullptr;
        size_t size = 0;
        FILE *to = open_memstream(&text, &size);
        ASSERT_NE(to, nullptr);
        stdout_check_report(to, "mhzwatch", c.failure);
        std::fclose(to);
        EXPECT_EQ(std::string(text, size), c.line);
        std::free(text);
    }
}

// Standard output of this (death-test) process on the named file.
void stdout_to(const char *path) {
    std::fflush(stdout);
    const int fd = open(path, O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

constexpr const char *lost_line =
    "^stdout_check_tests: write error on standard output: No space left on device\n$";

TEST(StdoutCheckInstall, LostOutputTurnsAnyEndIntoStatusOne) {
    for (int status : {0, 2, 254}) {
        SCOPED_TRACE(status);
        EXPECT_EXIT(
            {
                stdout_to("/dev/full");
                stdout_check_install();
                std::printf("the product\n");
                std::exit(status);
            },
            testing::ExitedWithCode(1), lost_line);
    }
}

TEST(StdoutCheckInstall, OutputThatArrivedKeepsTheStatusAndFlushesTheRest) {
    const support::TempDir dir;
    const std::string out = dir.write("out", "");
    for (int status : {0, 254}) {
        SCOPED_TRACE(status);
        EXPECT_EXIT(
            {
                stdout_to(out.c_str());
                stdout_check_install();
                std::printf("the product\n");
                std::exit(status);
            },
            testing::ExitedWithCode(status), "^$");
        EXPECT_EQ(support::read_file(out), "the product\n");
    }
}

// A second install must not close standard output twice, and a child made by fork that
// ends through exit() with the same lost output leaves the one report to its parent.
TEST(StdoutCheckInstall, OnlyTheInstallingProcessReportsAndOnlyOnce) {
    EXPECT_EXIT(
        {
            stdout_to("/dev/full");
            stdout_check_install();
            stdout_check_install();
            std::printf("before the fork\n");
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                std::printf("the child's share\n");
                std::exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            std::printf("the parent's share\n");
            std::exit(WIFEXITED(status) ? WEXITSTATUS(status) + 10 : 20);
        },
        testing::ExitedWithCode(1), lost_line);
}

}  // namespace
