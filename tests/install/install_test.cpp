// The installed tree as a user meets it: each library and the fragments object link into
// plain C programs with the C compiler, through the CMake package files, through
// pkg-config and by the plain command lines of docs/linking.md, each program calling every
// function of its header; and no installed archive or object needs anything of the C++
// runtime.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

using support::run;

// Installed once for the whole test program, removed when it ends.
const std::string &prefix() {
    static std::unique_ptr<support::TempDir> dir;
    if (!dir) {
        dir = std::make_unique<support::TempDir>();
        support::Outcome o =
            run({TOOLKIT_CMAKE_COMMAND, "--install", TOOLKIT_BUILD_DIR, "--prefix", dir->path()});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
    }
    return dir->path();
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

support::Outcome shell(const std::string &command) {
    return run({"/bin/sh", "-c", command});
}

// The symbols that nm lists for a file: undefined ones, or defined global ones.
std::set<std::string> symbols(const std::string &file, bool undefined) {
    support::Outcome o =
        run({"nm", undefined ? "--undefined-only" : "--defined-only", "--extern-only", file});
    EXPECT_EQ(o.status, 0) << o.err;
    std::set<std::string> names;
    for (const std::string &line : support::lines(o.out)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // "U name", "addr T name"; archive member headers ("x.o:") have one word.
        if (words.size() >= 2)
            names.insert(words.back());
    }
    return names;
}

// One program per library (and one for the fragments object), each in plain C.
struct Consumer {
    std::string name;
    std::string header;    // every function it declares is called by this header's programs
    std::string readme;    // docs/linking.md's plain command line; prog.c and DIR stand in
    std::string pkg;       // its pkg-config command line there
    std::string expected;  // what the program prints when run without arguments
};

const std::vector<Consumer> &consumers() {
    static const std::vector<Consumer> all = {
        {"sturdy", "sturdy.h", "cc prog.c -IDIR/include/groundwork -LDIR/lib -lsturdy -pthread",
         "cc prog.c $(pkg-config --cflags --libs groundwork-sturdy)", "sturdy from C\n-42\n"},
        {"netsnippets", "sturdy.h",
         "cc prog.c DIR/lib/netsnippets.o -IDIR/include/groundwork -LDIR/lib -lsturdy -pthread",
         "cc prog.c DIR/lib/netsnippets.o $(pkg-config --cflags --libs groundwork-sturdy)",
         "fragments gave a socket: yes\n"},
        {"clock", "clock.h", "cc prog.c -IDIR/include/groundwork -LDIR/lib -lclock",
         "cc prog.c $(pkg-config --cflags --libs groundwork-clock)",
         "clock: rate read yes, counted yes, started yes\n"},
        {"bestofk", "bestofk.h", "cc prog.c -IDIR/include/groundwork -LDIR/lib -lbestofk -lclock",
         "cc prog.c $(pkg-config --cflags --libs groundwork-bestofk)",
         "bestofk: settings taken, measured yes\n"},
        {"linefit", "linefit.h", "cc prog.c -IDIR/include/groundwork -LDIR/lib -llinefit",
         "cc prog.c $(pkg-config --cflags --libs groundwork-linefit)",
         "linefit: slope 2.0 intercept 1.0 error 0.0\n"},
        {"elemcost", "elemcost.h",
         "cc prog.c -IDIR/include/groundwork -LDIR/lib -lelemcost -lbestofk -llinefit -lclock",
         "cc prog.c $(pkg-config --cflags --libs groundwork-elemcost)", "elemcost: measured yes\n"},
    };
    return all;
}

std::string consumer_source(const Consumer &c) {
    return support::source_path("tests/install/consumer/uses_" + c.name + ".c");
}

std::string consumer_name(const testing::TestParamInfo<Consumer> &info) {
    return info.param.name;
}

// A failing case names its consumer, not the bytes of its parameter.
void PrintTo(const Consumer &c, std::ostream *os) {
    *os << c.name;
}

TEST(Installed, HeadersLibrariesObjectsAndPackageFilesAreInPlace) {
    for (const char *file : {"include/groundwork/sturdy.h",
                             "include/groundwork/clock.h",
                             "include/groundwork/bestofk.h",
                             "include/groundwork/linefit.h",
                             "include/groundwork/elemcost.h",
                             "lib/libsturdy.a",
                             "lib/libclock.a",
                             "lib/libbestofk.a",
                             "lib/liblinefit.a",
                             "lib/libelemcost.a",
                             "lib/netsnippets.o",
                             "lib/pkgconfig/groundwork-sturdy.pc",
                             "lib/pkgconfig/groundwork-clock.pc",
                             "lib/pkgconfig/groundwork-bestofk.pc",
                             "lib/pkgconfig/groundwork-linefit.pc",
                             "lib/pkgconfig/groundwork-elemcost.pc",
                             "lib/cmake/groundwork/groundworkConfig.cmake",
                             "share/man/man3/groundwork-sturdy.3.gz",
                             "share/man/man3/groundwork-elemcost.3.gz",
                             "share/doc/groundwork/copyright",
                             "share/doc/groundwork-dev/changelog.gz"}) {
        EXPECT_EQ(run({"test", "-e", prefix() + "/" + file}).status, 0) << file << " missing";
    }
}

// Only the tools people run by name are on PATH, as native builds; names such as
// `greeting` or `i386` stay off it (on Debian, /usr/bin/i386 is util-linux's). The
// demonstrations and the second builds are in the package's own folder, built for what
// their names say.
TEST(Installed, CommandsOnPathAreNativeAndTheRestInThePackagesFolder) {
    const std::string bin = prefix() + "/bin/";
    std::set<std::string> commands;
    for (const auto &entry : std::filesystem::directory_iterator(bin)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(entry.is_regular_file()) << bin << name << " is not a program";
        support::ElfTarget target = support::elf_target(entry.path());
        EXPECT_TRUE(target.elf_class == 2 && target.machine == 62)
            << bin << name << " is not an x86-64 build";
        commands.insert(name);
    }
    for (const char *name : {"tidewell", "tideplot", "branchcost", "mhzwatch", "raceprobe"})
        EXPECT_TRUE(commands.contains(name)) << name << " is not on PATH";
    for (const char *name : {"greeting", "bitmask", "stackspot", "gcdforms", "negliteral"})
        EXPECT_FALSE(commands.contains(name)) << name << " is on PATH";

    struct Placed {
        const char *file;
        int elf_class, machine;  // 0, 0: not ELF
    };
    const std::string own = prefix() + "/libexec/groundwork/";
    for (const Placed &p :
         {Placed{"greeting", 2, 62}, Placed{"stackspot", 2, 62}, Placed{"i386/stackspot", 1, 3},
          Placed{"i386/tidewell", 1, 3}, Placed{"i386/raceprobe", 1, 3},
          Placed{"i386/negliteral", 1, 3}, Placed{"macos/gcdforms", 0, 0}}) {
        EXPECT_EQ(run({"test", "-f", own + p.file}).status, 0) << own << p.file << " missing";
        support::ElfTarget target = support::elf_target(own + p.file);
        EXPECT_EQ(target.elf_class, p.elf_class) << p.file;
        EXPECT_EQ(target.machine, p.machine) << p.file;
    }
}

// The options a text names: words that start with one or two dashes and a letter, after
// a space, a bracket or the start of a line ("-m", "--size"; not "x86-64" or "-1").
std::set<std::string> options_named(const std::string &text) {
    static const std::regex option(R"((?:^|[\s\[(|,])(--?[A-Za-z][A-Za-z0-9-]*))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

// How each command shows its usage text, where --help would not: raceprobe takes
// "--help" for an iteration count and runs, tidewell prints its usage without arguments.
// branchcost and mhzwatch take only a count and have no usage text (nullopt): their pages
// name no options.
std::optional<std::vector<std::string>> usage_arguments(const std::string &command) {
    if (command == "raceprobe" || command == "tidewell")
        return std::vector<std::string>{};
    if (command == "branchcost" || command == "mhzwatch")
        return std::nullopt;
    return std::vector<std::string>{"--help"};
}

// Every command on PATH has its manual page, and the page names exactly the options that
// the command's usage text shows: an option added, renamed or dropped on either side
// fails here instead of leaving the page to rot.
TEST(Installed, EveryCommandHasAManualPageWithTheOptionsOfItsUsage) {
    size_t pages = 0;
    for (const auto &entry : std::filesystem::directory_iterator(prefix() + "/bin")) {
        const std::string command = entry.path().filename();
        SCOPED_TRACE(command);
        const std::string page = prefix() + "/share/man/man1/" + command + ".1.gz";
        ASSERT_EQ(run({"test", "-f", page}).status, 0) << "no manual page " << page;
        // Wide enough that no line breaks inside an option.
        support::Outcome shown = shell("MANWIDTH=1000 man -l " + page);
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("EXIT STATUS"), std::string::npos) << shown.out;
        std::string usage;
        if (const auto arguments = usage_arguments(command)) {
            std::vector<std::string> argv = {entry.path()};
            argv.insert(argv.end(), arguments->begin(), arguments->end());
            support::Outcome o = run(argv);
            usage = o.out + o.err;
        }
        std::set<std::string> named = options_named(shown.out);
        const std::set<std::string> shown_by_usage = options_named(usage);
        // The options that print the usage may be left out of it; a page that names one
        // must be right that the command takes it.
        for (const char *help : {"-h", "--help"}) {
            if (!named.contains(help) || shown_by_usage.contains(help))
                continue;
            support::Outcome o = run({entry.path(), help});
            EXPECT_EQ(o.status, 0) << help << ": " << o.err;
            EXPECT_FALSE(o.out.empty()) << help << " printed no usage";
            named.erase(help);
        }
        EXPECT_EQ(named, shown_by_usage) << "usage:\n" << usage;
        ++pages;
    }
    EXPECT_GE(pages, 5u) << "the commands were not found";
}

// A C program links with the C compiler, which brings no C++ runtime: no personality
// routine (__gxx_personality_v0), no unwinder calls (_Unwind_*), no ABI support (__cxa_*),
// no library functions or operator new/delete (_ZNSt*, _ZSt*, _Znwm, _ZdlPv, ...). Any
// other mangled name must be one that the installed files define themselves.
constexpr const char *installed_code[] = {"libsturdy.a",  "libclock.a",    "libbestofk.a",
                                          "liblinefit.a", "libelemcost.a", "netsnippets.o"};

class NeedsNoCxxRuntime : public testing::TestWithParam<const char *> {};

TEST_P(NeedsNoCxxRuntime, NoUndefinedSymbolOfTheCxxRuntime) {
    static const std::set<std::string> toolkit = [] {
        std::set<std::string> defined;
        for (const char *file : installed_code)
            defined.merge(symbols(prefix() + "/lib/" + file, false));
        return defined;
    }();
    std::vector<std::string> runtime;
    for (const std::string &name : symbols(prefix() + "/lib/" + GetParam(), true)) {
        bool cxx = name.starts_with("__gxx_") || name.starts_with("_Unwind_") ||
                   name.starts_with("__cxa_") ||
                   (name.starts_with("_Z") && !toolkit.contains(name));
        if (cxx)
            runtime.push_back(name);
    }
    EXPECT_TRUE(runtime.empty()) << GetParam()
                                 << " needs the C++ runtime: " << testing::PrintToString(runtime);
}

INSTANTIATE_TEST_SUITE_P(Installed, NeedsNoCxxRuntime, testing::ValuesIn(installed_code),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The functions that an installed header declares, as the C compiler sees them.
std::set<std::string> declared_functions(const std::string &header, const support::TempDir &dir) {
    std::string unit = dir.write("includes_" + header + ".c", "#include <" + header + ">\n");
    std::string aux = dir.file(header + ".aux");
    support::Outcome o = run({"gcc", "-I" + prefix() + "/include/groundwork", "-aux-info", aux,
                              "-c", unit, "-o", dir.file(header + ".o")});
    EXPECT_EQ(o.status, 0) << o.err;
    // "/* DIR/include/groundwork/sturdy.h:37:NC */ extern void unix_error (const char *);"
    // The name is the first identifier followed by " (" that does not open a declarator
    // ("handler_t (*Signal (int, ...))").
    const std::regex name(R"(([A-Za-z_]\w*) \((?!\*))");
    std::set<std::string> names;
    for (const std::string &line : support::lines(support::read_file(aux))) {
        if (line.find("/groundwork/" + header + ":") == std::string::npos)
            continue;
        std::smatch m;
        std::string declaration = line.substr(line.find("*/") + 2);
        if (std::regex_search(declaration, m, name))
            names.insert(m[1]);
    }
    return names;
}

// A function that no program calls could be missing from the archive, or could pull in
// something a C program cannot link, and no test would know.
TEST(Installed, ConsumersCallEveryFunctionOfTheirHeader) {
    support::TempDir dir;
    for (const char *header : {"sturdy.h", "clock.h", "bestofk.h", "linefit.h", "elemcost.h"}) {
        SCOPED_TRACE(header);
        std::set<std::string> declared = declared_functions(header, dir);
        EXPECT_GE(declared.size(), 3u) << "the declarations were not read";
        std::set<std::string> called;
        for (const Consumer &c : consumers()) {
            if (c.header != header)
                continue;
            std::string object = dir.file(c.name + ".o");
            support::Outcome o = run({"gcc", "-I" + prefix() + "/include/groundwork", "-c",
                                      consumer_source(c), "-o", object});
            ASSERT_EQ(o.status, 0) << o.err;
            called.merge(symbols(object, true));
        }
        std::vector<std::string> missing;
        std::set_difference(declared.begin(), declared.end(), called.begin(), called.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << "not called: " << testing::PrintToString(missing);
    }
}

class LinksFromC : public testing::TestWithParam<Consumer> {
  protected:
    // Runs the documented command line with the program's source and the install prefix,
    // then the program.
    void link_and_run(const std::string &readme_command) {
        const Consumer &c = GetParam();
        std::string readme = support::read_file(support::source_path("docs/linking.md"));
        EXPECT_NE(readme.find("`" + readme_command + "`"), std::string::npos)
            << "docs/linking.md does not give this command line: " << readme_command;
        support::TempDir build;
        std::string program = build.file("uses_" + c.name);
        std::string command = replace_all(readme_command, "prog.c", consumer_source(c));
        command = replace_all(command, "DIR/", prefix() + "/") + " -o " + program;
        support::Outcome compile =
            shell("export PKG_CONFIG_PATH=" + prefix() + "/lib/pkgconfig; " + command);
        ASSERT_EQ(compile.status, 0) << command << "\n" << compile.err;
        support::Outcome out = run({program});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, c.expected);
    }
};

TEST_P(LinksFromC, ByTheReadmeCommandLine) {
    link_and_run(GetParam().readme);
}

TEST_P(LinksFromC, ThroughPkgConfig) {
    link_and_run(GetParam().pkg);
}

INSTANTIATE_TEST_SUITE_P(Installed, LinksFromC, testing::ValuesIn(consumers()), consumer_name);

TEST(Installed, FoundThroughCMakePackageFiles) {
    support::TempDir build;
    support::Outcome configure =
        run({TOOLKIT_CMAKE_COMMAND, "-S", support::source_path("tests/install/consumer"), "-B",
             build.path(), "-DCMAKE_PREFIX_PATH=" + prefix()});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    support::Outcome compile = run({TOOLKIT_CMAKE_COMMAND, "--build", build.path()});
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    for (const Consumer &c : consumers()) {
        SCOPED_TRACE(c.name);
        support::Outcome out = run({build.file("uses_" + c.name)});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, c.expected);
    }
}

}  // namespace
