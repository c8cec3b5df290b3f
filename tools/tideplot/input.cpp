#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tideplot {

namespace {

void read_all(int fd, Input &in) {
    std::array<char, 65536> buf;
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            in.error = std::strerror(errno);
            return;
        }
        if (n == 0) {
            return;
        }
        in.text.append(buf.data(), static_cast<std::size_t>(n));
        if (in.text.size() > largest_input) {
            in.error = "too large for a table (more than 16 MiB)";
            return;
        }
    }
}

// A named input must be something that is read to its end: a device such as /dev/zero
// never ends. Standard input is what the user connected, a terminal included.
void read_opened(int fd, bool named, Input &in) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        in.error = std::strerror(errno);
        return;
    }
    if (named && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        in.error = "not a regular file or a pipe";
        return;
    }
    in.device = st.st_dev;
    in.inode = st.st_ino;
    read_all(fd, in);
}

}  // namespace

Input read_input(const std::string &path) {
    Input in;
    if (path == "-") {
        read_opened(0, false, in);
        return in;
    }
    // O_NONBLOCK so that opening a FIFO without a writer does not wait for one; cleared
    // again so that a pipe whose writer is slow is read to its end.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        in.error = std::strerror(errno);
        return in;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        in.error = std::strerror(errno);
    } else {
        read_opened(fd, true, in);
    }
    close(fd);
    return in;
}

}  // namespace tideplot
