/*
 * Checks files_touched against hand-written logs in the format strace -f -z writes, then against a
 * real trace of a shell script. Each Case gives a log and the created and read sets it must
 * produce for a run started in /work/runs. The cases cover own versus system files, another
 * program and its children, changed directories, and calls split by an interrupting process;
 * ReadsARealTrace runs traced and files_touched with the strace installed on the host.
 */
#include "strace_log.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace {

using Names = std::set<std::string>;

// Logs as strace -f -z writes them, of a run started in /work/runs.
struct Case {
    // Also becomes the test's name, once the naming lambda turns every character that is not a
    // letter or digit into '_'.
    const char *what;
    std::string log;
    Names created, read;
};

// Lets gtest name a failing case by its description instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.what;
}

class FilesTouched : public testing::TestWithParam<Case> {};

TEST_P(FilesTouched, FromALog) {
    // The cwd matches the directory every log assumes.
    const support::FilesTouched touched = support::files_touched(GetParam().log, "/work/runs");
    EXPECT_EQ(touched.created, GetParam().created);
    EXPECT_EQ(touched.read, GetParam().read);
}

// First case: ld.so.cache lies outside /proc and /sys, /proc/self/maps and cpu/online are the
// library's, and the O_DIRECTORY open only lists. Second: 101 created script.gp before its execve,
// so that counts; after it, 101 and its thread 102 are gnuplot's. Third: a.txt and the vfork
// child's renamed x both reduce to "sub", and "lost" lands under the fchdir placeholder. Fourth:
// the split openat, rename and clone calls are rejoined, 102 cloned by 100 becomes gnuplot, and
// 103 cloned by it is foreign.
INSTANTIATE_TEST_SUITE_P(
    StraceLog, FilesTouched,
    testing::Values(Case{"own files and the system's",
                         R"(100 execve("/opt/bin/tool", ["tool", "-x"], 0x7ffd /* 20 vars */) = 0
100 openat(AT_FDCWD, "/etc/ld.so.cache", O_RDONLY|O_CLOEXEC) = 3
100 openat(AT_FDCWD, "/proc/cpuinfo", O_RDONLY) = 3
100 openat(AT_FDCWD, "/proc/self/maps", O_RDONLY) = 3
100 openat(AT_FDCWD, "/sys/devices/system/cpu/online", O_RDONLY|O_CLOEXEC) = 3
100 openat(AT_FDCWD, "/sys/devices/system/cpu/cpu0/cache", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY) = 3
100 openat(AT_FDCWD, "/sys/devices/system/cpu/cpu0/cache/index0/size", O_RDONLY) = 4
100 openat(AT_FDCWD, "./chart.max.100.new", O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW, 0644) = 4
100 rename("chart.max.100.new", "chart.max") = 0
100 openat(AT_FDCWD, "/work/runs/out/deep/file", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 5
100 mkdir("plots", 0777) = 0
100 creat("/tmp/elsewhere", 0600) = 6
)",
                         {"chart.max.100.new", "chart.max", "out", "plots", "/tmp/elsewhere"},
                         {"/proc/cpuinfo", "/sys/devices/system/cpu/cpu0/cache/index0/size"}},
                    Case{"another program and its children are not the run's",
                         R"(100 execve("/opt/bin/tool", ["tool"], 0x7ffd /* 20 vars */) = 0
100 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|CLONE_CHILD_SETTID|SIGCHLD, child_tidptr=0x7f) = 101
101 openat(AT_FDCWD, "script.gp", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3
101 execve("/usr/bin/gnuplot", ["gnuplot", "script.gp"], 0x7ffd /* 20 vars */) = 0
101 openat(AT_FDCWD, "/proc/meminfo", O_RDONLY) = 3
101 clone3({flags=CLONE_VM|CLONE_THREAD, exit_signal=0, stack=0x7f, stack_size=0x7fff00}, 88) = 102
102 openat(AT_FDCWD, "gnuplot.tmp", O_RDWR|O_CREAT, 0600) = 3
100 openat(AT_FDCWD, "plot.png", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 4
)",
                         {"script.gp", "plot.png"},
                         {}},
                    Case{"a changed directory",
                         R"(100 execve("/opt/bin/tool", ["tool"], 0x7ffd /* 20 vars */) = 0
100 chdir("sub") = 0
100 openat(AT_FDCWD, "a.txt", O_WRONLY|O_CREAT, 0666) = 3
100 vfork() = 101
101 renameat2(AT_FDCWD, "x.new", AT_FDCWD, "x", RENAME_NOREPLACE) = 0
100 chdir("/tmp/t") = 0
100 chdir("inner") = 0
100 mkdirat(AT_FDCWD, "made", 0777) = 0
100 fchdir(3) = 0
100 openat(AT_FDCWD, "lost", O_WRONLY|O_CREAT, 0666) = 3
)",
                         {"sub", "/tmp/t/inner/made", "/somewhere/else/lost"},
                         {}},
                    Case{"calls interrupted by another process",
                         R"(100 execve("/opt/bin/tool", ["tool"], 0x7ffd /* 20 vars */) = 0
100 openat(AT_FDCWD, "result.new", O_WRONLY|O_CREAT|O_EXCL <unfinished ...>
101 openat(AT_FDCWD, "/proc/cpuinfo", O_RDONLY) = 3
100 <... openat resumed>, 0644) = 3
100 rename("result.new" <unfinished ...>
101 openat(AT_FDCWD, "/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY) = 4
100 <... rename resumed>, "result") = 0
100 clone(child_stack=NULL, flags=SIGCHLD <unfinished ...>
101 openat(AT_FDCWD, "late", O_WRONLY|O_CREAT, 0666) = 5
100 <... clone resumed>, child_tidptr=0x7f) = 102
102 execve("/usr/bin/gnuplot", ["gnuplot"], 0x7ffd /* 20 vars */) = 0
102 clone(child_stack=NULL, flags=SIGCHLD <unfinished ...>
100 openat(AT_FDCWD, "mine", O_WRONLY|O_CREAT, 0666) = 6
102 <... clone resumed>, child_tidptr=0x7f) = 103
103 openat(AT_FDCWD, "gnuplots", O_WRONLY|O_CREAT, 0666) = 3
)",
                         {"result.new", "result", "late", "mine"},
                         {"/proc/cpuinfo", "/sys/kernel/mm/transparent_hugepage/enabled"}}),
    [](const testing::TestParamInfo<Case> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The log of a real run under strace, as the install test takes it: the shell's own
// redirections are its files, and what the programs it starts do is theirs.
TEST(StraceLog, ReadsARealTrace) {
    support::TempDir dir;
    // The script's cd needs sub to exist already.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string log = dir.file("trace");
    // run executes strace, which starts the shell; the shell's own redirections are what the test
    // expects to see.
    const support::Outcome o =
        support::run(support::traced(log, {"/bin/sh", "-c",
                                           "echo x > first; read line < /proc/version; "
                                           "cd sub && echo y > second; cat /proc/uptime > third; "
                                           "mkdir ../made"}),
                     {.cwd = dir.path()});
    ASSERT_EQ(o.status, 0) << o.err;
    const support::FilesTouched touched =
        support::files_touched(support::read_file(log), dir.path());
    // The shell creates "first" in cwd, and "second" and "third" inside sub, which both reduce to
    // "sub"; mkdir is another program, so "made" is not counted.
    EXPECT_EQ(touched.created, (Names{"first", "sub"}));
    // The read builtin's redirection is the shell's own read, while /proc/uptime is opened by cat
    // after its execve and is therefore cat's.
    EXPECT_EQ(touched.read, Names{"/proc/version"});
}

}  // namespace
