#include "sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace groundwork::platform {

// The first line of a small regular file, or nothing. A FIFO or a device put where a sysfs
// attribute belongs is not read: opening does not wait for a writer, and only a regular
// file (which every sysfs attribute is) gets past the check. The longest attribute read
// is a list of processors, which on a large machine runs to a few hundred characters.
std::optional<std::string> sysfs_line(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    char text[4096];
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            got = read(fd, text, sizeof text - 1);
        } while (got < 0 && errno == EINTR);
    }
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    const std::string_view all(text, static_cast<std::size_t>(got));
    return std::string(all.substr(0, all.find('\n')));
}

}  // namespace groundwork::platform
