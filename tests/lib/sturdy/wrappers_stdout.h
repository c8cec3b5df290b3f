// The way a process ends, seen from outside: its exit status, standard error, and what its
// standard output still held.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture.h"
#include "program.h"

namespace wrappers_test {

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
            support::Capture redirect(STDOUT_FILENO, path);
            std::atexit(announce_at_exit);
            std::printf("pending");
            end();
        },
        testing::ExitedWithCode(status), testing::Eq(err));
    EXPECT_EQ(support::read_file(path), out);
}

}  // namespace wrappers_test
