#include "sysfs.h"

#include <string_view>

#include "bounded_read.h"

namespace groundwork::platform {

// The longest attribute read is a list of processors, which on a large machine runs to a
// few hundred characters; but sysfs gives every attribute the size of a page (4096), which
// the reader must not take for too large. A FIFO put where an attribute belongs is not
// waited for, and a device is refused (the bounded reader's rules).
std::optional<std::string> sysfs_line(const std::string &path) {
    char text[8192];
    std::size_t length = 0;
    if (bounded_read_file(path.c_str(), text, sizeof text, &length) != 0) {
        return std::nullopt;
    }
    const std::string_view all(text, length);
    return std::string(all.substr(0, all.find('\n')));
}

}  // namespace groundwork::platform
