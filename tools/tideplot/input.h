// Reading a table as a user names it: a file (through links), a pipe such as <(command) or
// /dev/stdin, or "-" for standard input.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tideplot {

// Result tables are a few kilobytes; anything far larger is not one.
inline constexpr std::size_t largest_input = 16 << 20;

struct Input {
    std::string text;
    std::string error;  // empty when the text was read
    // Which file it was, so that no output can replace it.
    dev_t device = 0;
    ino_t inode = 0;
};

// Reads a named regular file or pipe whole, up to largest_input, or standard input for "-",
// through the toolkit's one bounded reader. A FIFO without a writer reads as empty rather
// than blocking; named devices, directories and sockets are refused.
Input read_input(const std::string &path);

// The first line of `text` without its line end ("\n" or "\r\n"), taken off `text`: the
// files read here may come from any system.
std::string_view take_line(std::string_view &text);

// What a result file's lines are made of: fields between blanks, and notes before its table
// or curve that start with note_mark (the run's seed, page size, pinning).
inline constexpr std::string_view blanks = " \t";
inline constexpr std::string_view note_mark = "# ";
inline bool is_note(std::string_view line) {
    return line.substr(0, note_mark.size()) == note_mark;
}
// The text without the blanks at its ends.
std::string_view trim(std::string_view s);
// The fields of a line, each with the place it starts at.
struct Token {
    std::string_view text;
    std::size_t at;
};
std::vector<Token> tokens_of(std::string_view line);

}  // namespace tideplot
