/*
 * Checks the man page readers against two small scdoc pages, turned into roff by scdoc and shown
 * by man, so each helper works on the same text a real page would give it. command_page exercises
 * sections, options, FILES patterns and EXIT STATUS. library_page exercises a NAME that runs over
 * two lines and the paths a SYNOPSIS names. Each test compares a helper's result with the exact
 * set or list the page should yield, including decoys the helper must pass over.
 */
#include "man_page.h"

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

// A page written in scdoc as those of docs/man are, as man shows it.
std::string shown(const std::string &scdoc_source) {
    // The scdoc source goes in on standard input and the roff comes back on standard output; a
    // failing scdoc is reported, but the test goes on with whatever roff was written.
    const support::Outcome roff = support::run({TOOLKIT_SCDOC}, {.input = scdoc_source});
    EXPECT_EQ(roff.status, 0) << roff.err;
    // shown_page needs a file, so the roff goes into a scratch directory that lives only for this
    // call; the shown text is computed before dir is destroyed.
    support::TempDir dir;
    return support::shown_page(dir.write("page.1", roff.out));
}

// Decoys that no helper may take: "x86-64" and "-1" are not options, "/etc/other" sits in a FILES
// body rather than a head, "MB/s" is no path, and the "2" inside an EXIT STATUS body is not a
// status.
const std::string command_page = R"(widget(1)

# NAME

widget - makes widgets on x86-64

# SYNOPSIS

*widget* [*-v*] [*--size* _n_] _file_

# OPTIONS

*-v*
	Says more. A count of -1 is no option.

*--size* _n_
	The size, in MB/s.

# FILES

_out.<n>.dat_, _out.log_
	Written in the current directory, never _/etc/other_.

_/sys/kernel/mm/_
	Read for the page size.

# EXIT STATUS

0
	Made them; 2 is not a status here.

1
	Failed.

# SEE ALSO

*other*(1)
)";

TEST(ManPage, SectionsEndAtTheNextHeading) {
    const std::string page = shown(command_page);
    const std::vector<std::string> files = support::page_section(page, "FILES");
    // Four lines: the head and body of each FILES paragraph, with the empty lines dropped and the
    // section stopped at the EXIT STATUS heading.
    ASSERT_EQ(files.size(), 4u) << page;
    EXPECT_EQ(support::trimmed(files.front()), "out.<n>.dat, out.log");
    EXPECT_EQ(support::trimmed(files.back()), "Read for the page size.");
    // A section the page lacks yields an empty list, not a failure.
    EXPECT_EQ(support::page_section(page, "ENVIRONMENT"), std::vector<std::string>{});
    EXPECT_EQ(support::listed_statuses(page), (std::set<int>{0, 1}));
}

TEST(ManPage, OptionsAreDashedWordsAfterASpaceOrABracket) {
    EXPECT_EQ(support::options_named(shown(command_page)), (std::set<std::string>{"-v", "--size"}));
    // A plain string shows which preceding characters count: the start, a space, a bracket, a
    // parenthesis, a comma and a bar do, while a letter or digit before the dash ("x86-64", "a-g")
    // does not, and a digit after it ("-1") is no option.
    EXPECT_EQ(support::options_named("-a x86-64 -1 [-b] (--cee) -d,-e|-f a-g"),
              (std::set<std::string>{"-a", "-b", "--cee", "-d", "-e", "-f"}));
}

TEST(ManPage, FilesAreTheHeadsOfItsParagraphsWithPlaceholdersAndFolders) {
    const std::vector<std::regex> files = support::listed_files(shown(command_page));
    struct Case {
        const char *name;
        bool listed;
    };
    // "out.7/8.dat" fails because a placeholder never spans a slash, "outx7.dat" because the dot
    // must match literally, "/sys/kernel/mm" because only names below the folder match, and
    // "/etc/other" and "Written" because they come from paragraph bodies.
    for (const Case &c :
         {Case{"out.7.dat", true}, Case{"out.log", true},
          Case{"/sys/kernel/mm/transparent_hugepage/enabled", true},
          Case{"out.7/8.dat", false},  // a placeholder is within one name
          Case{"outx7.dat", false},    // the dot is a dot
          Case{"/sys/kernel/mm", false}, Case{"/etc/other", false}, Case{"Written", false}}) {
        // regex_match requires the whole name to match, so a pattern that covers only part of a
        // name does not count.
        const bool listed = std::any_of(files.begin(), files.end(), [&](const std::regex &f) {
            return std::regex_match(c.name, f);
        });
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}

// NAME is split over two lines; SYNOPSIS names paths as -I and -L arguments, at the start of a
// line, and followed by ")" or ","; it also has a <placeholder> path and an escaped "*" name that
// must both be left out.
const std::string library_page = R"(groundwork-thing(3)

# NAME

groundwork-thing, Alpha, beta_gamma,
delta - does things

# SYNOPSIS

Link with *-I/opt/x/include/groundwork -L/opt/x/lib/groundwork -lthing*, or put
_/opt/x/lib/groundwork/thing.o_ first. It reads the rate (see _/proc/cpuinfo_), at most
10 MB/s, from _/sys/devices/index<n>/size_ and writes _chart.\*.max_.
)";

TEST(ManPage, NamesAreThoseBeforeTheDashOfName) {
    EXPECT_EQ(support::documented_names(shown(library_page)),
              (std::set<std::string>{"groundwork-thing", "Alpha", "beta_gamma", "delta"}));
}

TEST(ManPage, PathsAreAbsoluteWordsAndTheArgumentsOfIncludeAndLinkOptions) {
    // The expected order is the page's order; "/sys/devices/index<n>/size" and "chart.*.max" are
    // absent because each stands for many files.
    EXPECT_EQ(support::paths_named(shown(library_page)),
              (std::vector<std::string>{"/opt/x/include/groundwork", "/opt/x/lib/groundwork",
                                        "/opt/x/lib/groundwork/thing.o", "/proc/cpuinfo"}));
}

}  // namespace
