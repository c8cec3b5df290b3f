/*
 * Implements Capture by putting a file over descriptor 1 or 2 and reading that file back
 * afterwards. The constructor opens a named or anonymous file, flushes the matching stdio stream,
 * keeps a close-on-exec copy of the original descriptor and dup2s the file over it. Any failure
 * there marks the capture stopped, so stop() then does nothing. stop() runs once: it flushes,
 * restores the descriptor, reads the whole file and closes it. text() and the destructor both end
 * through stop().
 */
#include "capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace support {
namespace {

void flush_stream_of(int fd) {
    std::fflush(fd == STDERR_FILENO ? stderr : stdout);
}

// An unnamed scratch file under $TMPDIR (or /tmp): gone once its descriptor is closed.
int anonymous_file() {
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/groundwork-capture-XXXXXX";
    // mkostemp fills in the XXXXXX in place, which is why it is given pattern.data().
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

}  // namespace

Capture::Capture(int fd, const std::string &path) : fd_(fd) {
    EXPECT_TRUE(fd == STDOUT_FILENO || fd == STDERR_FILENO) << "Capture takes 1 or 2, not " << fd;
    file_ = path.empty() ? anonymous_file()
                         : open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file_ < 0) {
        ADD_FAILURE() << "Capture: no file to write into (" << (path.empty() ? "$TMPDIR" : path)
                      << "): " << std::strerror(errno);
        stopped_ = true;
        return;
    }
    // Flushing before the swap sends text buffered earlier to the original destination, not into
    // the capture.
    flush_stream_of(fd_);
    saved_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(file_, fd_) < 0) {
        ADD_FAILURE() << "Capture: cannot redirect descriptor " << fd_ << ": "
                      << std::strerror(errno);
        if (saved_ >= 0)
            close(saved_);
        close(file_);
        stopped_ = true;
    }
}

Capture::~Capture() {
    stop();
}

void Capture::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    // Flushing before restoring moves text buffered during the capture into the file.
    flush_stream_of(fd_);
    dup2(saved_, fd_);
    close(saved_);
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
        // pread reads from an explicit offset starting at 0, because the shared file offset sits
        // at the end after the writes.
        ssize_t n = pread(file_, chunk, sizeof chunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                ADD_FAILURE() << "Capture: cannot read back: " << std::strerror(errno);
            break;
        }
        text_.append(chunk, static_cast<size_t>(n));
        offset += n;
    }
    close(file_);
}

std::string Capture::text() {
    stop();
    return text_;
}

}  // namespace support
