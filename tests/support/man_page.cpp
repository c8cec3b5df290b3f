/*
 * Renders a man page with man and reads the rendered text back: the lines under a heading, the
 * options and paths it names, the exit statuses and files it lists, and the names on its NAME
 * line. The readers take the text that shown_page returns and rely on its layout, with headings in
 * the first column and body lines indented. A very wide MANWIDTH keeps man from wrapping, so an
 * option or path is not split across lines.
 */
#include "man_page.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <gtest/gtest.h>

#include "program.h"

namespace support {

std::string shown_page(const std::string &page) {
    // env sets MANWIDTH for man alone, and -l reads the page from the given file instead of
    // searching for it.
    const Outcome shown = run({"env", "MANWIDTH=1000", "man", "-l", page});
    EXPECT_EQ(shown.status, 0) << page << ": " << shown.err;
    return shown.out;
}

std::vector<std::string> page_section(const std::string &shown, const std::string &heading) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string &line : lines(shown)) {
        // A non-blank line that starts in column 0 is a heading; the heading after the wanted one
        // ends the section. Blank lines inside it are dropped.
        if (!line.empty() && line[0] != ' ') {
            if (inside)
                break;
            inside = line == heading;
            continue;
        }
        if (inside && !line.empty())
            section.push_back(line);
    }
    return section;
}

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    // Only spaces are trimmed, not tabs; an all-space line gives "".
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::set<std::string> options_named(const std::string &text) {
    // An option must follow the start, whitespace or one of [ ( | ,, so a dash inside a word is
    // not taken; "[-v|--verbose]" gives "-v" and "--verbose".
    static const std::regex option(R"((?:^|[\s\[(|,])(--?[A-Za-z][A-Za-z0-9-]*))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

std::set<int> listed_statuses(const std::string &shown) {
    std::set<int> statuses;
    static const std::regex number(R"(\d+)");
    // Only lines that are a bare number after trimming count; lines that explain a status are
    // skipped.
    for (const std::string &line : page_section(shown, "EXIT STATUS"))
        if (std::regex_match(trimmed(line), number))
            statuses.insert(std::stoi(trimmed(line)));
    return statuses;
}

std::vector<std::regex> listed_files(const std::string &shown) {
    const std::vector<std::string> section = page_section(shown, "FILES");
    size_t head_indent = std::string::npos;
    // The smallest indent in the section marks the file entries; more deeply indented lines are
    // their descriptions and are skipped.
    for (const std::string &line : section)
        head_indent = std::min(head_indent, line.find_first_not_of(' '));
    std::vector<std::regex> patterns;
    for (const std::string &line : section) {
        if (line.find_first_not_of(' ') != head_indent)
            continue;
        std::stringstream names(trimmed(line));
        for (std::string name; std::getline(names, name, ',');) {
            std::string pattern;
            for (size_t i = 0; i < name.size(); ++i) {
                const char ch = name[i];
                // Skips the spaces after a comma, up to where the name starts.
                if (ch == ' ' && pattern.empty())
                    continue;
                if (ch == '*') {
                    pattern += "[^/]*";
                } else if (ch == '<' && name.find('>', i) != std::string::npos) {
                    pattern += "[^/]*";
                    i = name.find('>', i);
                } else if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' ||
                           ch == '/') {
                    pattern += ch;
                } else {
                    pattern += std::string("\\") + ch;
                }
            }
            // A folder names everything below it.
            if (pattern.ends_with("/"))
                pattern += ".*";
            patterns.emplace_back(pattern);
        }
    }
    return patterns;
}

std::set<std::string> documented_names(const std::string &shown) {
    std::string paragraph;
    for (const std::string &line : page_section(shown, "NAME"))
        paragraph += " " + trimmed(line);
    // The names are whatever precedes " - " in the NAME paragraph, which may span lines: "foo, bar
    // - do things" gives foo and bar.
    paragraph = paragraph.substr(0, paragraph.find(" - "));
    std::set<std::string> names;
    std::stringstream split(paragraph);
    for (std::string name; std::getline(split, name, ',');)
        names.insert(trimmed(name));
    return names;
}

std::vector<std::string> paths_named(const std::string &shown) {
    // A path starts with '/' after the start, whitespace, (, [ or a double quote, and may be glued
    // to -I or -L, as in "-I/usr/include".
    static const std::regex path(R"((?:^|[\s(\["])(?:-[IL])?(/\S+))");
    std::vector<std::string> paths;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), path);
         it != std::sregex_iterator(); ++it) {
        std::string p = (*it)[1];
        // Trailing punctuation is stripped while more than one character remains, so "/" alone
        // survives.
        while (p.size() > 1 && std::string_view(".,;:)]\"'").find(p.back()) != std::string::npos)
            p.pop_back();
        // Names holding < or * are patterns rather than paths and are left out; a repeated path
        // keeps its first position.
        if (p.find_first_of("<*") != std::string::npos)
            continue;
        if (std::find(paths.begin(), paths.end(), p) == paths.end())
            paths.push_back(p);
    }
    return paths;
}

}  // namespace support
