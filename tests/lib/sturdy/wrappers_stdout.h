// Standard output as the tests see it: redirected to a file for code that writes to
// descriptor 1 directly, and the way a process ends, seen from outside.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program.h"

namespace wrappers_test {

class StdoutToFile {
  public:
    explicit StdoutToFile(const std::string &path) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0) << path;
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutToFile(const StdoutToFile &) = delete;
    StdoutToFile &operator=(const StdoutToFile &) = delete;

  private:
    int saved_;
};

inline void announce_at_exit() {
    std::fputs("atexit ran\n", stderr);
}

// Runs end in a child whose stdout stream still holds "pending" and which has an atexit
// function that writes "atexit ran" to standard error; expects the exit status and exactly
// the given texts on standard error and on standard output. A normal exit shows both the
// atexit line and the pending text; an immediate _exit shows neither.
inline void expect_ending(void (*end)(), int status, const std::string &err,
                          const std::string &out) {
    support::TempDir dir;
    const std::string path = dir.file("stdout");
    EXPECT_EXIT(
        {
            StdoutToFile redirect(path);
            std::atexit(announce_at_exit);
            std::printf("pending");
            end();
        },
        testing::ExitedWithCode(status), testing::Eq(err));
    EXPECT_EQ(support::read_file(path), out);
}

}  // namespace wrappers_test
