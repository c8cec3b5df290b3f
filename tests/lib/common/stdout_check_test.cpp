#include "stdout_check.h"

#include <fcntl.h>
#include <poll.h>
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
        if (c.expected == 0 && *c.text != '\0') {
            EXPECT_EQ(support::read_file(dir.file("out")), c.text);
        }
    }
}

TEST(StdoutCheckReport, SaysWhichProgramLostItsOutputAndWhy) {
    struct {
        int failure;
        const char *line;
    } cases[] = {
        {ENOSPC, "mhzwatch: cannot write standard output: No space left on device\n"},
        {EPIPE, "mhzwatch: cannot write standard output: Broken pipe\n"},
        {STDOUT_CHECK_EARLIER_FAILURE,
         "mhzwatch: cannot write standard output: an earlier write failed\n"},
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
    "^stdout_check_tests: cannot write standard output: No space left on device\n$";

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

TEST(StdoutCheckInstall, OutputThatArrivedKeepsTheStatus) {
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

// Standard output of this (death-test) process on the descriptor, which is then closed.
void stdout_on(int fd) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

struct SinkCase {
    const char *name;
    int (*open)();  // the descriptor standard output goes to
    const char *reason;
};

const SinkCase sinks[] = {
    {"full device", [] { return open("/dev/full", O_WRONLY); }, "No space left on device"},
    {"pipe without reader",
     [] {
         int ends[2];
         if (pipe(ends) != 0)
             return -1;
         close(ends[0]);
         return ends[1];
     },
     "Broken pipe"},
    // What a descriptor closed at the start becomes: /dev/null, open for reading only.
    {"read-only descriptor", [] { return open("/dev/null", O_RDONLY); }, "Bad file descriptor"},
};

// The stream's error flag keeps no reason and a failed write empties its buffer, so that a
// program that flushed before it ended left nothing for the final flush to fail on: the
// reason is the one the first failed write gave, however the output was lost.
TEST(StdoutCheckInstall, NamesTheFirstFailuresReason) {
    const SigpipeIgnored pipe_error_not_signal;
    for (const SinkCase &sink : sinks) {
        for (const bool flush_first : {false, true}) {
            SCOPED_TRACE(std::string(sink.name) + (flush_first ? ", flushed first" : ""));
            EXPECT_EXIT(
                {
                    stdout_on(sink.open());
                    stdout_check_install();
                    std::printf("the product\n");
                    // Lost here, with nothing left for the check's own flush.
                    if (flush_first)
                        std::fflush(stdout);
                    std::exit(0);
                },
                testing::ExitedWithCode(1),
                std::string("^stdout_check_tests: cannot write standard output: ") + sink.reason +
                    "\n$");
        }
    }
}

// Prints a line on the terminal whose other end is `terminal`, and ends with 0 when the
// line is there while this process still runs. (A line kept in the buffer would never
// arrive, and the wait would end at its limit.)
[[noreturn]] void line_reaches_terminal(int terminal, const std::string &line_end) {
    stdout_on(open(line_end.c_str(), O_WRONLY | O_NOCTTY));
    stdout_check_install();
    std::printf("a line\n");
    pollfd ready = {terminal, POLLIN, 0};
    char got[64] = {};
    if (poll(&ready, 1, 30000) != 1 || read(terminal, got, sizeof got - 1) <= 0)
        std::_Exit(3);
    std::_Exit(std::strncmp(got, "a line", 6) == 0 ? 0 : 4);
}

// On a terminal each line goes out when it ends, as with the C library's own stream: a
// prompt or a progress line is seen before the program finishes.
TEST(StdoutCheckInstall, WritesLinesAtOnceToATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string line_end = ptsname(terminal);
    EXPECT_EXIT(line_reaches_terminal(terminal, line_end), testing::ExitedWithCode(0), "");
    close(terminal);
}

// The report ends the process with _exit, past the C library's own flush of the files a
// program leaves open.
TEST(StdoutCheckInstall, LostOutputLeavesTheOtherFilesWhole) {
    const support::TempDir dir;
    const std::string other = dir.file("other");
    EXPECT_EXIT(
        {
            stdout_to("/dev/full");
            stdout_check_install();
            FILE *file = std::fopen(other.c_str(), "w");
            std::fputs("all of the other file\n", file);
            std::printf("the product\n");
            std::exit(0);
        },
        testing::ExitedWithCode(1), lost_line);
    EXPECT_EQ(support::read_file(other), "all of the other file\n");
}

// A child made by fork that ends through exit() with the same lost output leaves the one
// report to its parent.
TEST(StdoutCheckInstall, OnlyTheInstallingProcessReports) {
    EXPECT_EXIT(
        {
            stdout_to("/dev/full");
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
