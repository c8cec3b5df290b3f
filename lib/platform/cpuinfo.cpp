/*
 * Gives programs the processor's name and every processor's rate from the cpuinfo text:
 * read_cpuinfo_window fills a string with at most cpuinfo_window bytes of the file, and model_name
 * and every_line_mhz walk that text line by line through for_each_line.
 */
#include "cpuinfo.h"

namespace groundwork::platform {

namespace {

// Calls `each` with every line of the text, without its newline.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        // A last line without a newline is still handed over; a text ending in a newline ends the
        // loop without an extra empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

bool begins_with(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key;
}

}  // namespace

cpuinfo_text read_cpuinfo_window(const char *path) {
    cpuinfo_text in;
    in.text.resize(cpuinfo_window);
    std::size_t got = 0;
    in.error = read_front(path, in.text.data(), cpuinfo_window, &got);
    // On a read error the text is emptied, so no unread buffer space is ever parsed.
    in.text.resize(in.error == 0 ? got : 0);
    return in;
}

std::string model_name(std::string_view text) {
    constexpr std::string_view key = "model name";
    std::string name;
    bool found = false;
    for_each_line(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (!found && begins_with(line, key) && colon != std::string_view::npos) {
            found = true;
            const std::size_t start = line.find_first_not_of(" \t", colon + 1);
            name = start == std::string_view::npos ? "" : std::string(line.substr(start));
        }
    });
    return name;
}

std::vector<double> every_line_mhz(std::string_view text) {
    std::vector<double> rates;
    for_each_line(text, [&](std::string_view line) {
        if (begins_with(line, "cpu MHz")) {
            // Each line goes alone through the first-line rule, so one with unusual blanks or an
            // implausible rate is dropped, and the list can be shorter than the processor count.
            const double mhz = first_line_mhz(line);
            if (mhz > 0.0) {
                rates.push_back(mhz);
            }
        }
    });
    return rates;
}

}  // namespace groundwork::platform
