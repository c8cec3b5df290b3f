#include "input.h"

#include <cerrno>

#include "bounded_text.h"

namespace tideplot {

Input read_input(const std::string &path) {
    // A named input is something read to its end (a device such as /dev/zero never ends);
    // standard input is what the user connected, a terminal included.
    const groundwork::BoundedText read = path == "-"
                                             ? groundwork::read_bounded_descriptor(0, largest_input)
                                             : groundwork::read_bounded(path, largest_input);
    Input in;
    in.device = read.device;
    in.inode = read.inode;
    switch (read.error) {
        case 0:
            in.text = read.text;
            break;
        case BOUNDED_READ_TOO_LARGE:
            in.error = "too large for a table (more than 16 MiB)";
            break;
        case BOUNDED_READ_NOT_A_FILE:
        case EISDIR:
            in.error = "not a regular file or a pipe";
            break;
        default:
            in.error = read.reason;
    }
    return in;
}

std::string_view take_line(std::string_view &text) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace tideplot
