// Test helpers that read a manual page as man shows it: its sections, the options, exit
// statuses, files and paths it names, and the names it documents.
#pragma once

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace support {

// The page (a roff file, compressed or not) as `man -l` shows it, wide enough that no line
// breaks inside a name, an option or a path. Fails the current test when man fails.
std::string shown_page(const std::string &page);

// The lines of one section of a shown page: after its heading, up to the next line that
// starts without indentation (the next heading, or the page's footer). Empty lines are left
// out.
std::vector<std::string> page_section(const std::string &shown, const std::string &heading);

// The text without its leading and trailing spaces.
std::string trimmed(const std::string &text);

// The options a text names: words that start with one or two dashes and a letter, after
// a space, a bracket or the start of a line ("-m", "--size"; not "x86-64" or "-1").
std::set<std::string> options_named(const std::string &text);

// The statuses that EXIT STATUS lists: its paragraphs are headed by the bare number.
std::set<int> listed_statuses(const std::string &shown);

// The names that FILES lists, as patterns: each paragraph's head (the least indented
// lines) names one or more files, separated by commas; a <placeholder> or a * in a name
// stands for any characters but a slash, and a name ending in a slash is a folder that
// stands for everything below it.
std::vector<std::regex> listed_files(const std::string &shown);

// The names that NAME documents, before its " - ": "groundwork-sturdy, Fork, Rio_readn - ...".
std::set<std::string> documented_names(const std::string &shown);

// The absolute paths the page names, in the order it names them, each once: a word that
// starts with a slash, alone or as the argument of -I or -L ("-I/usr/include/groundwork"),
// without the punctuation that ends a sentence or a clause after it. A word with a
// <placeholder> or a * in it stands for many files and is left out.
std::vector<std::string> paths_named(const std::string &shown);

}  // namespace support
