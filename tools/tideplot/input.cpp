/*
 * Reads the input with a size bound, from a named path or, for "-", from standard input. It also
 * supplies the small text helpers the parsers share: taking off a line, trimming blanks, and
 * splitting a line into tokens with their offsets.
 */
#include "input.h"

#include <algorithm>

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
    // The device and inode are copied whatever the outcome. Only error 0 fills text, and every
    // other code becomes a message.
    switch (read.error) {
        case 0:
            in.text = read.text;
            break;
        case BOUNDED_READ_TOO_LARGE:
            in.error = "too large for a table (more than 16 MiB)";
            break;
        case BOUNDED_READ_NOT_A_FILE:
        // A directory gets the same message as any other input that is neither a regular file nor
        // a pipe.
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
    // A text without a newline is taken whole. Each call on a non-empty text removes at least one
    // character, so a loop until empty always ends.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // One "\r" before the "\n" is dropped, so CRLF line ends read like LF ones.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::vector<Token> tokens_of(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t at = line.find_first_not_of(blanks);
    while (at != std::string_view::npos) {
        // The last token has no blank after it, so npos is clamped to the line's size.
        const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
        // at is the token's offset in the line, which heading_label uses to cut off the label.
        tokens.push_back({line.substr(at, end - at), at});
        at = line.find_first_not_of(blanks, end);
    }
    return tokens;
}

}  // namespace tideplot
