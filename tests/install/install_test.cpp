// The installed tree as a user meets it: each library and the fragments object link into
// plain C programs with the C compiler, through the CMake package files, through
// pkg-config and by the plain command lines of docs/linking.md and of the section 3 pages,
// alone and all together in either order, each program calling every function of its
// header; no installed archive or object needs anything of the C++ runtime; every manual
// page tells the truth about its command's options, exit statuses and files, and about its
// library's functions; the i386 build works on a file system with 64-bit inode numbers.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "man_page.h"
#include "program.h"
#include "strace_log.h"

namespace {

using support::listed_files;
using support::listed_statuses;
using support::options_named;
using support::run;
using support::shown_page;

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

// The library folder of the installed tree (DIR/lib here; /usr/lib/x86_64-linux-gnu for the
// Debian packages), where the pkg-config and CMake files are and, in its groundwork/, what
// a program links.
std::string libdir() {
    return prefix() + "/" + TOOLKIT_INSTALL_LIBDIR;
}

// docs/linking.md writes the install prefix as DIR and the library folder as LIBDIR.
std::string with_install_paths(std::string command) {
    command = replace_all(command, "LIBDIR/", libdir() + "/");
    return replace_all(command, "DIR/", prefix() + "/");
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

// One program per library, one for the fragments object, and one that links them all, each
// in plain C, with the command lines docs/linking.md gives for it.
struct Consumer {
    std::string name;
    std::string header;  // every function it declares is called by this header's programs
    std::vector<std::string> commands;  // where prog.c stands for the program's source
    std::string expected;               // what the program prints when run without arguments
};

const std::vector<Consumer> &consumers() {
    static const std::string all_modules =
        "groundwork-sturdy groundwork-netsnippets groundwork-clock groundwork-bestofk "
        "groundwork-linefit groundwork-elemcost";
    static const std::string all_modules_reversed =
        "groundwork-elemcost groundwork-linefit groundwork-bestofk groundwork-clock "
        "groundwork-netsnippets groundwork-sturdy";
    static const std::vector<Consumer> all = {
        {"sturdy",
         "sturdy.h",
         {"cc prog.c -IDIR/include/groundwork -LLIBDIR/groundwork -lsturdy -pthread",
          "cc prog.c $(pkg-config --cflags --libs groundwork-sturdy)"},
         "sturdy from C\n-42\n"},
        {"netsnippets",
         "sturdy.h",
         {"cc prog.c LIBDIR/groundwork/netsnippets.o -IDIR/include/groundwork "
          "-LLIBDIR/groundwork -lsturdy -pthread",
          "cc prog.c $(pkg-config --cflags --libs groundwork-netsnippets)",
          "cc prog.c $(pkg-config --cflags --libs groundwork-sturdy groundwork-netsnippets)",
          "cc prog.c $(pkg-config --cflags --libs groundwork-netsnippets groundwork-sturdy)"},
         "fragments gave a socket: yes\n"},
        {"clock",
         "clock.h",
         {"cc prog.c -IDIR/include/groundwork -LLIBDIR/groundwork -lclock",
          "cc prog.c $(pkg-config --cflags --libs groundwork-clock)"},
         "clock: rate read yes, counted yes, started yes\n"},
        {"bestofk",
         "bestofk.h",
         {"cc prog.c -IDIR/include/groundwork -LLIBDIR/groundwork -lbestofk -lclock",
          "cc prog.c $(pkg-config --cflags --libs groundwork-bestofk)"},
         "bestofk: settings taken, measured yes\n"},
        {"linefit",
         "linefit.h",
         {"cc prog.c -IDIR/include/groundwork -LLIBDIR/groundwork -llinefit",
          "cc prog.c $(pkg-config --cflags --libs groundwork-linefit)"},
         "linefit: slope 2.0 intercept 1.0 error 0.0\n"},
        {"elemcost",
         "elemcost.h",
         {"cc prog.c -IDIR/include/groundwork -LLIBDIR/groundwork -lelemcost -lbestofk "
          "-llinefit -lclock",
          "cc prog.c $(pkg-config --cflags --libs groundwork-elemcost)"},
         "elemcost: measured yes\n"},
        {"all",
         "",
         {"cc prog.c LIBDIR/groundwork/netsnippets.o -IDIR/include/groundwork "
          "-LLIBDIR/groundwork -lelemcost -lbestofk -llinefit -lclock -lsturdy -pthread",
          "cc prog.c $(pkg-config --cflags --libs " + all_modules + ")",
          "cc prog.c $(pkg-config --cflags --libs " + all_modules_reversed + ")"},
         "all: socket yes, slope 2.0, measured yes\n"},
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
    const std::string lib = std::string(TOOLKIT_INSTALL_LIBDIR) + "/";
    for (const std::string &file : {std::string("include/groundwork/sturdy.h"),
                                    std::string("include/groundwork/clock.h"),
                                    std::string("include/groundwork/bestofk.h"),
                                    std::string("include/groundwork/linefit.h"),
                                    std::string("include/groundwork/elemcost.h"),
                                    lib + "groundwork/libsturdy.a",
                                    lib + "groundwork/libclock.a",
                                    lib + "groundwork/libbestofk.a",
                                    lib + "groundwork/liblinefit.a",
                                    lib + "groundwork/libelemcost.a",
                                    lib + "groundwork/netsnippets.o",
                                    lib + "pkgconfig/groundwork-sturdy.pc",
                                    lib + "pkgconfig/groundwork-netsnippets.pc",
                                    lib + "pkgconfig/groundwork-clock.pc",
                                    lib + "pkgconfig/groundwork-bestofk.pc",
                                    lib + "pkgconfig/groundwork-linefit.pc",
                                    lib + "pkgconfig/groundwork-elemcost.pc",
                                    lib + "cmake/groundwork/groundworkConfig.cmake",
                                    std::string("share/man/man3/groundwork-sturdy.3.gz"),
                                    std::string("share/man/man3/groundwork-elemcost.3.gz"),
                                    std::string("share/doc/groundwork/copyright"),
                                    std::string("share/doc/groundwork-dev/changelog.gz")}) {
        EXPECT_EQ(run({"test", "-e", prefix() + "/" + file}).status, 0) << file << " missing";
    }
}

// In the library folder itself, where the linker looks for every program, nothing of ours:
// what a user links is in its groundwork/ folder. The demonstration objects, which are read
// and not linked, are with the demonstrations.
TEST(Installed, NothingOfOursInTheLinkersFolder) {
    for (const auto &entry : std::filesystem::directory_iterator(libdir())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(entry.is_directory()) << libdir() << "/" << name << " is not a folder";
    }
    const std::string objects = prefix() + "/libexec/groundwork/objects/";
    for (const char *name : {"xorexchange.o", "shiftkinds.o", "vulnerabilities.o", "floatorder.o"})
        EXPECT_EQ(run({"test", "-f", objects + name}).status, 0) << objects << name << " missing";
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
    // The Mach-O program is read, never run here: not executable.
    struct stat st {};
    ASSERT_EQ(stat((own + "macos/gcdforms").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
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
        const std::string shown = shown_page(page);
        EXPECT_NE(shown.find("NAME"), std::string::npos) << shown;
        EXPECT_NE(shown.find("EXIT STATUS"), std::string::npos) << shown;
        std::string usage;
        if (const auto arguments = usage_arguments(command)) {
            std::vector<std::string> argv = {entry.path()};
            argv.insert(argv.end(), arguments->begin(), arguments->end());
            support::Outcome o = run(argv);
            usage = o.out + o.err;
        }
        std::set<std::string> named = options_named(shown);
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

// One way to end each command, run as a user does: in one scratch directory, in this
// order (tideplot reads the result that tidewell wrote), standard output a pipe or a full
// disk. The status is whatever the command ends with; its page must list it.
struct PageRun {
    std::string command;
    std::vector<std::string> args;
    bool stdout_full = false;
};

const std::vector<PageRun> page_runs = {
    {"branchcost", {"1000"}},
    {"branchcost", {"1000"}, true},
    {"branchcost", {"2000000"}},
    {"branchcost", {"0"}},
    {"branchcost", {"many"}},
    {"mhzwatch", {"1"}},
    {"mhzwatch", {"1"}, true},
    {"raceprobe", {"1000", "2", "1"}},
    {"raceprobe", {"1000", "2", "1"}, true},
    {"raceprobe", {}},
    {"raceprobe", {"1000", "2", "9"}},
    {"raceprobe", {"0"}},
    {"machinefacts", {}},
    {"machinefacts", {}, true},
    {"machinefacts", {"--no-such-option"}},
    // The latency test, huge pages and binding read what plain runs do not.
    {"tidewell", {"-m", "4", "-c", "1", "-n", "10", "-r", "8"}},
    // A loaded-latency curve writes a result of its own kind, beside a loader.
    {"tidewell", {"-m", "4", "-p", "2", "-L", "2", "-c", "1", "-n", "10"}},
    // The core-to-core test writes a result of its own kind (refused on one processor).
    {"tidewell", {"-m", "7", "-c", "1"}},
    {"tidewell", {"-m", "0", "-c", "1", "-s", "1", "-n", "10", "-H"}},
    {"tidewell", {"-m", "0", "-c", "1", "-s", "1", "-n", "10", "-B"}},
    {"tidewell", {"-m", "0", "-c", "1", "-s", "1", "-n", "10"}},
    {"tidewell", {"-m", "0", "-c", "1", "-s", "1", "-n", "10"}, true},
    {"tidewell", {}},
    {"tidewell", {"-m", "0", "-Z"}},
    {"tideplot", {"--csv", "-o", "out.csv", "chart.m0.p1.max"}},
    {"tideplot", {"--csv", "chart.m0.p1.max"}, true},
    {"tideplot", {"-o", "out.png", "chart.m0.p1.max"}},
    {"tideplot", {"--csv", "no-such-result"}},
};

// Every status a command ends with is on its page, and every file it creates in the user's
// directory or reads of the system's is in its page's FILES.
TEST(Installed, EveryCommandsPageListsTheStatusesAndFilesOfItsRuns) {
    std::set<std::string> commands;
    for (const auto &entry : std::filesystem::directory_iterator(prefix() + "/bin"))
        commands.insert(entry.path().filename());
    support::TempDir work;
    const std::string log = work.file("trace");
    const std::string dir = work.file("runs");
    std::filesystem::create_directory(dir);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    std::set<std::string> covered;
    for (const PageRun &r : page_runs) {
        std::string shown_args;
        for (const std::string &a : r.args)
            shown_args += " " + a;
        SCOPED_TRACE(r.command + shown_args + (r.stdout_full ? " >/dev/full" : ""));
        ASSERT_TRUE(commands.contains(r.command)) << "not on PATH";
        covered.insert(r.command);
        const std::string page = shown_page(prefix() + "/share/man/man1/" + r.command + ".1.gz");
        std::vector<std::string> argv = {prefix() + "/bin/" + r.command};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        support::RunOptions options{.cwd = dir};
        if (r.stdout_full)
            options.stdout_fd = full;
        const support::Outcome o = run(support::traced(log, argv), options);
        ASSERT_EQ(o.signal, 0) << o.err;
        const std::set<int> listed = listed_statuses(page);
        EXPECT_TRUE(listed.contains(o.status))
            << "ended with " << o.status
            << ", which EXIT STATUS does not list: " << testing::PrintToString(listed) << "\n"
            << o.err;
        const std::vector<std::regex> files = listed_files(page);
        const support::FilesTouched touched = support::files_touched(support::read_file(log), dir);
        for (const std::set<std::string> *names : {&touched.created, &touched.read}) {
            for (const std::string &name : *names) {
                const bool listed_file =
                    std::any_of(files.begin(), files.end(),
                                [&](const std::regex &f) { return std::regex_match(name, f); });
                EXPECT_TRUE(listed_file) << (names == &touched.created ? "created " : "read ")
                                         << name << ", which FILES does not name";
            }
        }
    }
    close(full);
    EXPECT_EQ(covered, commands) << "a command on PATH has no run here";
}

// The libraries' pages, with the header whose functions each documents and the program of
// tests/install/consumer that links it.
struct LibraryPage {
    std::string page, header, consumer;
};

const std::vector<LibraryPage> library_pages = {
    {"groundwork-sturdy", "sturdy.h", "sturdy"},
    {"groundwork-clock", "clock.h", "clock"},
    {"groundwork-bestofk", "bestofk.h", "bestofk"},
    {"groundwork-linefit", "linefit.h", "linefit"},
    {"groundwork-elemcost", "elemcost.h", "elemcost"},
};

std::set<std::string> declared_functions(const std::string &header, const support::TempDir &dir);

// A library's page names in NAME every function its header declares, and man finds the page
// by each of those names (`man Rio_readn`), not only by the library's.
TEST(Installed, LibraryPagesAreFoundByEveryFunctionOfTheirHeader) {
    support::TempDir dir;
    const std::string man3 = prefix() + "/share/man/man3/";
    for (const LibraryPage &l : library_pages) {
        SCOPED_TRACE(l.page);
        const std::string file = man3 + l.page + ".3.gz";
        const std::set<std::string> names = support::documented_names(shown_page(file));
        EXPECT_TRUE(names.contains(l.page)) << testing::PrintToString(names);
        std::vector<std::string> missing;
        for (const std::string &function : declared_functions(l.header, dir))
            if (!names.contains(function))
                missing.push_back(function);
        EXPECT_TRUE(missing.empty()) << "NAME lacks " << testing::PrintToString(missing);
        for (const std::string &name : names) {
            support::Outcome found = run({"man", "-M", prefix() + "/share/man", "-w", "3", name});
            ASSERT_EQ(found.status, 0) << "man does not find " << name << ": " << found.err;
            EXPECT_EQ(std::filesystem::canonical(support::trimmed(support::lines(found.out).at(0))),
                      std::filesystem::canonical(file))
                << name;
        }
    }
}

// The plain link line of each library's page, as it stands, links the library's consumer:
// its paths are those of the tree installed, not of the prefix the build was configured for.
TEST(Installed, LibraryPagesGiveLinkLinesThatWork) {
    static const std::regex link_line(R"(-I(\S+) -L(\S+)((?: -l\w+| -pthread)+))");
    for (const LibraryPage &l : library_pages) {
        SCOPED_TRACE(l.page);
        const std::string shown = shown_page(prefix() + "/share/man/man3/" + l.page + ".3.gz");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(shown, m, link_line)) << "no link line:\n" << shown;
        for (const std::string path : {m[1], m[2]})
            EXPECT_TRUE(path.starts_with(prefix() + "/")) << path << " is not in " << prefix();
        const auto consumer = std::find_if(consumers().begin(), consumers().end(),
                                           [&](const Consumer &c) { return c.name == l.consumer; });
        ASSERT_NE(consumer, consumers().end());
        support::TempDir build;
        const std::string command = "cc " + consumer_source(*consumer) + " " + std::string(m[0]) +
                                    " -o " + build.file("prog");
        support::Outcome compile = shell(command);
        ASSERT_EQ(compile.status, 0) << command << "\n" << compile.err;
        support::Outcome out = run({build.file("prog")});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, consumer->expected);
    }
}

// Every file of ours that an installed page names (a path with a groundwork folder in it: a
// header or library folder, the fragments object, an i386 build) is in this installed tree,
// wherever it was installed to, and is there.
TEST(Installed, EveryPathOfOursThatAPageNamesIsInstalled) {
    size_t named = 0;
    for (const char *section : {"man1", "man3"}) {
        const std::string folder = prefix() + "/share/man/" + section;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            // The functions' names are links to their library's page.
            if (entry.is_symlink())
                continue;
            SCOPED_TRACE(entry.path().string());
            for (const std::string &path : support::paths_named(shown_page(entry.path()))) {
                if (path.find("/groundwork/") == std::string::npos &&
                    !path.ends_with("/groundwork"))
                    continue;
                ++named;
                EXPECT_TRUE(path.starts_with(prefix() + "/")) << path << " is not in " << prefix();
                EXPECT_TRUE(std::filesystem::exists(path)) << path << " does not exist";
            }
        }
    }
    // The headers and library folders of five pages, the fragments object, two i386 builds.
    EXPECT_GE(named, 8u) << "the pages named too few of our paths to have been read";
}

// The i386 tidewell replaces an earlier result on a file system whose inode numbers do not
// fit 32 bits (NFS, large XFS): here an overlay with xino=on of two tmpfs, whose files of
// the lower layer carry the layer's number in the inode number's top bits, mounted in a
// private mount namespace of this test process. Without 64-bit inode numbers, lstat of the
// earlier result fails with EOVERFLOW and the run ends with "Can't open chart.m0.p1.max".
TEST(Installed, I386TidewellReplacesAResultWhereInodeNumbersPass32Bits) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a private mount namespace";
    const std::string tidewell = prefix() + "/libexec/groundwork/i386/tidewell";
    support::TempDir dir;
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    const std::string lower = dir.file("lower"), upper = dir.file("upper"),
                      merged = dir.file("merged");
    struct Mounts {
        std::vector<std::string> points;
        ~Mounts() {
            for (auto it = points.rbegin(); it != points.rend(); ++it)
                umount2(it->c_str(), MNT_DETACH);
        }
    } mounts;
    for (const std::string &point : {lower, upper}) {
        std::filesystem::create_directory(point);
        ASSERT_EQ(mount("tmpfs", point.c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
        mounts.points.push_back(point);
    }
    std::filesystem::create_directory(upper + "/data");
    std::filesystem::create_directory(upper + "/work");
    std::filesystem::create_directory(merged);
    const std::string earlier = "an earlier result\n";
    dir.write("lower/chart.m0.p1.max", earlier);
    const std::string options =
        "lowerdir=" + lower + ",upperdir=" + upper + "/data,workdir=" + upper + "/work,xino=on";
    ASSERT_EQ(mount("overlay", merged.c_str(), "overlay", 0, options.c_str()), 0)
        << std::strerror(errno);
    mounts.points.push_back(merged);
    struct stat st {};
    ASSERT_EQ(stat((merged + "/chart.m0.p1.max").c_str(), &st), 0);
    if (st.st_ino <= UINT32_MAX)
        GTEST_SKIP() << "this kernel's overlay gave the inode number " << st.st_ino;

    support::Outcome o =
        run({tidewell, "-m", "0", "-c", "1", "-s", "1", "-n", "10"}, {.cwd = merged});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string result = support::read_file(merged + "/chart.m0.p1.max");
    EXPECT_NE(result, earlier) << "the earlier result was not replaced";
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
            defined.merge(symbols(libdir() + "/groundwork/" + file, false));
        return defined;
    }();
    std::vector<std::string> runtime;
    for (const std::string &name : symbols(libdir() + "/groundwork/" + GetParam(), true)) {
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

class LinksFromC : public testing::TestWithParam<Consumer> {};

// Each of the program's documented command lines, with its source and the installed tree,
// links a program that runs and prints what it should.
TEST_P(LinksFromC, ByEveryDocumentedCommandLine) {
    const Consumer &c = GetParam();
    const std::string readme = support::read_file(support::source_path("docs/linking.md"));
    for (const std::string &documented : c.commands) {
        SCOPED_TRACE(documented);
        EXPECT_NE(readme.find("`" + documented + "`"), std::string::npos)
            << "docs/linking.md does not give this command line";
        support::TempDir build;
        const std::string program = build.file("uses_" + c.name);
        std::string command = replace_all(documented, "prog.c", consumer_source(c));
        command = with_install_paths(command) + " -o " + program;
        support::Outcome compile =
            shell("export PKG_CONFIG_PATH=" + libdir() + "/pkgconfig; " + command);
        ASSERT_EQ(compile.status, 0) << command << "\n" << compile.err;
        support::Outcome out = run({program});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, c.expected);
    }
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
    std::map<std::string, std::string> expected;
    for (const Consumer &c : consumers())
        expected["uses_" + c.name] = c.expected;
    // The same programs linked with the targets in other orders.
    expected["uses_netsnippets_sturdy_first"] = expected["uses_netsnippets"];
    expected["uses_netsnippets_sturdy_last"] = expected["uses_netsnippets"];
    expected["uses_all_reversed"] = expected["uses_all"];
    for (const auto &[program, output] : expected) {
        SCOPED_TRACE(program);
        support::Outcome out = run({build.file(program)});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, output);
    }
}

// The CMake project of docs/linking.md, as it stands, is a whole CMakeLists.txt: beside a
// program that calls every function of elemcost.h it configures without a warning, and the
// program it builds runs.
TEST(Installed, LinkingPagesCMakeProjectBuildsAsItStands) {
    const std::string page = support::read_file(support::source_path("docs/linking.md"));
    const std::string opening = "```cmake\n";
    const size_t start = page.find(opening);
    ASSERT_NE(start, std::string::npos) << "docs/linking.md shows no CMake project";
    const size_t end = page.find("```", start + opening.size());
    ASSERT_NE(end, std::string::npos);
    const auto elemcost = std::find_if(consumers().begin(), consumers().end(),
                                       [](const Consumer &c) { return c.name == "elemcost"; });
    ASSERT_NE(elemcost, consumers().end());
    support::TempDir project;
    project.write("CMakeLists.txt",
                  page.substr(start + opening.size(), end - start - opening.size()));
    project.write("prog.c", support::read_file(consumer_source(*elemcost)));
    const std::string build = project.file("build");
    support::Outcome configure = run({TOOLKIT_CMAKE_COMMAND, "-S", project.path(), "-B", build,
                                      "-DCMAKE_PREFIX_PATH=" + prefix()});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    EXPECT_EQ(configure.err, "") << "configuring warned";
    support::Outcome compile = run({TOOLKIT_CMAKE_COMMAND, "--build", build});
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    support::Outcome out = run({build + "/prog"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, elemcost->expected);
}

}  // namespace
