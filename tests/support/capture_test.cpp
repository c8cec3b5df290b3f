#include "capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "program.h"

namespace {

using support::Capture;
using support::open_descriptors;

// The file behind a descriptor, to see that capturing puts the original one back.
std::pair<dev_t, ino_t> identity(int fd) {
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    return {st.st_dev, st.st_ino};
}

// Text still in the stream's buffer when the capture stops is flushed into it.
TEST(Capture, TakesDirectAndBufferedWrites) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(fd);
        FILE *stream = fd == STDOUT_FILENO ? stdout : stderr;
        const auto original = identity(fd);
        const int before = open_descriptors();
        std::string text;
        {
            Capture capture(fd);
            ASSERT_EQ(write(fd, "direct, ", 8), 8);
            std::fputs("buffered", stream);
            text = capture.text();
            EXPECT_EQ(identity(fd), original);
            EXPECT_EQ(open_descriptors(), before);
            EXPECT_EQ(capture.text(), text) << "a second call gives the same text";
        }
        EXPECT_EQ(text, "direct, buffered");
        EXPECT_EQ(identity(fd), original);
    }
}

// What the stream held before goes where it was meant to go (here the test's own log).
TEST(Capture, TextBufferedBeforehandStaysOut) {
    std::printf("(buffered before the capture) ");
    Capture capture(STDOUT_FILENO);
    std::printf("captured");
    EXPECT_EQ(capture.text(), "captured");
}

TEST(Capture, NothingWrittenIsAnEmptyText) {
    Capture capture(STDERR_FILENO);
    EXPECT_EQ(capture.text(), "");
}

TEST(Capture, BothStreamsAtOnceStayApart) {
    Capture out(STDOUT_FILENO);
    Capture err(STDERR_FILENO);
    std::printf("to out");
    std::fprintf(stderr, "to err");
    EXPECT_EQ(err.text(), "to err");
    EXPECT_EQ(out.text(), "to out");
}

// More than a pipe holds: a writer must not wait for a reader that comes afterwards.
TEST(Capture, LargeOutputDoesNotBlock) {
    const std::string big(1 << 20, 'x');
    Capture capture(STDOUT_FILENO);
    std::fwrite(big.data(), 1, big.size(), stdout);
    EXPECT_EQ(capture.text(), big);
}

// The destructor restores the descriptor when text() is never called.
TEST(Capture, EndsWithItsScope) {
    const auto original = identity(STDOUT_FILENO);
    const int before = open_descriptors();
    {
        Capture capture(STDOUT_FILENO);
        EXPECT_NE(identity(STDOUT_FILENO), original);
        std::printf("set aside");
    }
    EXPECT_EQ(identity(STDOUT_FILENO), original);
    EXPECT_EQ(open_descriptors(), before);
}

// A child that exits while capturing leaves what it wrote, flushed at exit, in the file.
TEST(Capture, NamedFileOutlivesAProcessThatEndsWhileCapturing) {
    support::TempDir dir;
    const std::string path = dir.file("stdout");
    EXPECT_EXIT(
        {
            Capture capture(STDOUT_FILENO, path);
            std::printf("pending at exit");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(support::read_file(path), "pending at exit");
}

}  // namespace
