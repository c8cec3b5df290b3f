// Starting children through the one spawn: real children, which report their exit status,
// the descriptors and signal state they were given, or fail to start with the exec error.
#include "spawn_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

// Everything on the descriptor until its writers are gone; closes it.
std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        text.append(chunk, static_cast<std::size_t>(n > 0 ? n : 0));
    close(fd);
    return text;
}

struct Pipe {
    Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno); }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    int take(int i) {
        const int fd = ends[i];
        ends[i] = -1;
        return fd;
    }
    int ends[2] = {-1, -1};
};

// The child's output on a pipe, and how it ended.
struct Ran {
    groundwork::Spawned spawned;
    std::string out;
    int status = -1;
};

Ran run(groundwork::SpawnPlan plan) {
    Pipe out;
    plan.descriptors.insert(plan.descriptors.begin(), {1, out.ends[1]});
    Ran ran;
    ran.spawned = groundwork::spawn(plan);
    close(out.take(1));
    ran.out = read_all(out.take(0));
    if (ran.spawned.error == 0)
        ran.status = groundwork::wait_for(ran.spawned.pid);
    return ran;
}

TEST(Spawn, ReportsHowTheChildEnded) {
    struct {
        std::vector<std::string> argv;
        int code;
    } cases[] = {
        {{"sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "exit 255"}, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[2]);
        const Ran ran = run({.argv = c.argv});
        ASSERT_EQ(ran.spawned.error, 0) << std::strerror(ran.spawned.error);
        EXPECT_GT(ran.spawned.pid, 0);
        ASSERT_TRUE(WIFEXITED(ran.status));
        EXPECT_EQ(WEXITSTATUS(ran.status), c.code);
    }
    const Ran killed = run({.argv = {"sh", "-c", "kill -TERM $$"}});
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    EXPECT_EQ(WTERMSIG(killed.status), SIGTERM);
}

// The exec error comes back from the spawn itself, so "not found" is told from the rest.
TEST(Spawn, ReturnsTheExecError) {
    const support::TempDir dir;
    const std::string not_executable = dir.write("plain", "#!/bin/sh\n");
    chmod(not_executable.c_str(), 0644);
    struct {
        std::string program;
        int error;
    } cases[] = {
        {"groundwork-no-such-program", ENOENT},  // searched on PATH
        {dir.file("missing"), ENOENT},           // a path
        {not_executable, EACCES},
        {dir.path(), EACCES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        const groundwork::Spawned spawned = groundwork::spawn({.argv = {c.program}});
        EXPECT_EQ(spawned.error, c.error) << std::strerror(spawned.error);
        EXPECT_EQ(spawned.pid, -1);
    }
    EXPECT_EQ(groundwork::spawn({}).error, EINVAL);
}

// The plan's directory is the child's, and a directory that cannot be entered is the
// spawn's error; without one the child works where the parent does.
TEST(Spawn, StartsTheChildInThePlannedDirectory) {
    const support::TempDir dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(run({.argv = {"pwd", "-P"}, .directory = dir.path()}).out,
              run({.argv = {"sh", "-c", "cd \"$0\" && pwd -P", dir.path()}}).out);
    EXPECT_EQ(run({.argv = {"pwd"}}).out, std::string(here) + "\n");
    const groundwork::Spawned missing =
        groundwork::spawn({.argv = {"pwd"}, .directory = dir.file("missing")});
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.pid, -1);
}

// The child's descriptors are the plan's: a pipe end on its standard input, /dev/null on its
// standard error, and nothing else: not the parent's pipes (close-on-exec), nor a
// descriptor the parent left inheritable. ls of its own descriptors adds the one it reads
// them with (3).
TEST(Spawn, GivesTheChildTheDescriptorsOfThePlan) {
    const int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    const char *script = "read line; echo \"got $line\"; echo lost >&2; exec ls /proc/self/fd";
    for (const bool name_it : {false, true}) {
        SCOPED_TRACE(name_it ? "closed by the plan" : "left out of the plan");
        Pipe in;
        groundwork::SpawnPlan plan = {
            .argv = {"sh", "-c", script},
            .descriptors = {{0, in.ends[0]}, {2, groundwork::spawn_dev_null}}};
        if (name_it)
            plan.descriptors.push_back({inheritable, groundwork::spawn_close});
        ASSERT_EQ(write(in.ends[1], "hello\n", 6), 6);
        close(in.take(1));
        const Ran ran = run(plan);
        ASSERT_EQ(ran.spawned.error, 0);
        EXPECT_EQ(ran.out, "got hello\n0\n1\n2\n3\n");
        EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0);
    }
    close(inheritable);
}

// A descriptor above 2 that the plan gives the child stays open in it, and is the highest.
TEST(Spawn, KeepsADescriptorThePlanGivesAbove2) {
    Pipe in;
    const groundwork::SpawnPlan plan = {
        .argv = {"sh", "-c", "exec ls /proc/self/fd"},
        .descriptors = {
            {0, groundwork::spawn_dev_null}, {2, groundwork::spawn_dev_null}, {5, in.ends[0]}}};
    const Ran ran = run(plan);
    ASSERT_EQ(ran.spawned.error, 0);
    // ls reads with the lowest free descriptor, 3.
    EXPECT_EQ(ran.out, "0\n1\n2\n3\n5\n");
}

// The signal state of a child as its own /proc status shows it: the blocked, ignored and
// caught masks (bit n - 1 for signal n). Signals 32 and 33 belong to the C library's
// threads, which no program may use nor posix_spawn reset, so they are left out.
std::string signal_masks(const groundwork::SpawnPlan &plan) {
    const Ran ran = run(plan);
    EXPECT_EQ(ran.spawned.error, 0);
    std::string masks;
    for (const std::string &line : support::lines(ran.out)) {
        for (const char *name : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
            if (line.starts_with(name)) {
                const unsigned long long bits =
                    std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & ~(3ULL << 31);
                masks += std::string(name) + " " + std::to_string(bits) + "\n";
            }
        }
    }
    return masks;
}

void on_signal(int) {}

// The parent ignores SIGXFSZ (as every program does from its start) and SIGHUP, catches
// SIGUSR1 and blocks SIGTERM; the child starts with every signal at its default and the
// mask of the plan, empty unless given.
TEST(Spawn, StartsTheChildWithDefaultSignalsAndThePlannedMask) {
    struct sigaction ignore = {}, catcher = {}, old_xfsz, old_hup, old_usr1;
    ignore.sa_handler = SIG_IGN;
    catcher.sa_handler = on_signal;
    sigaction(SIGXFSZ, &ignore, &old_xfsz);
    sigaction(SIGHUP, &ignore, &old_hup);
    sigaction(SIGUSR1, &catcher, &old_usr1);
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &previous);

    // cat catches nothing of its own, so what its status shows is what it was given.
    const std::vector<std::string> cat = {"cat", "/proc/self/status"};
    EXPECT_EQ(signal_masks({.argv = cat}), "SigBlk: 0\nSigIgn: 0\nSigCgt: 0\n");
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    // SIGUSR2 is signal 12: bit 11, 2048.
    EXPECT_EQ(signal_masks({.argv = cat, .mask = usr2}), "SigBlk: 2048\nSigIgn: 0\nSigCgt: 0\n");

    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGXFSZ, &old_xfsz, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    sigaction(SIGUSR1, &old_usr1, nullptr);
}

// A child that stays until its input ends, so that its group can be asked while it lives.
pid_t group_of_child(bool new_group) {
    Pipe in;
    const groundwork::Spawned spawned = groundwork::spawn(
        {.argv = {"cat"}, .descriptors = {{0, in.ends[0]}}, .new_process_group = new_group});
    EXPECT_EQ(spawned.error, 0);
    const pid_t group = getpgid(spawned.pid);
    close(in.take(1));
    groundwork::wait_for(spawned.pid);
    return group == spawned.pid ? 0 : group;
}

TEST(Spawn, PutsTheChildInAGroupOfItsOwnOnlyWhenAsked) {
    EXPECT_EQ(group_of_child(true), 0);
    EXPECT_EQ(group_of_child(false), getpgrp());
}

TEST(WaitFor, SaysWhenThereIsNoSuchChild) {
    errno = 0;
    EXPECT_EQ(groundwork::wait_for(getpid()), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
