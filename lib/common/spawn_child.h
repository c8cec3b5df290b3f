// The one way a program of the toolkit starts a child: posix_spawn, which returns the exec
// error itself (ENOENT when the program is not there, so that a caller can say "not found"
// only then) and leaves no code of ours between fork and exec.
//
// The child always starts clean, whatever the parent does with its own signals: every
// signal at its default (the parent ignores SIGXFSZ from its start and may catch or ignore
// others) and the signal mask empty unless the plan names one. Its descriptors are what
// the plan says: each entry dups a descriptor of the parent onto one of the child's (a
// pipe end onto 0, 1 or 2, say), opens /dev/null there, or closes it. 0, 1 and 2 that the
// plan does not name are the parent's; every other descriptor the plan does not give the
// child is closed, whether the parent opened it close-on-exec or not (a descriptor the
// parent inherited from its own parent must not leak on).
//
// Header-only C++, so that each program compiles it with its own settings.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace groundwork {

// What the child's descriptor `child` becomes: `from` is a descriptor of the parent, or
// one of the two values below.
struct SpawnDescriptor {
    int child;
    int from;
};
inline constexpr int spawn_close = -1;     // closed in the child
inline constexpr int spawn_dev_null = -2;  // /dev/null, open for reading and writing

struct SpawnPlan {
    // argv[0] is the program: a path when it holds a '/', else a name searched on PATH.
    std::vector<std::string> argv;
    std::vector<SpawnDescriptor> descriptors;  // applied in order
    bool new_process_group = false;            // the child leads a group of its own
    std::optional<sigset_t> mask;              // the child's signal mask; empty if none
    // The child's working directory, entered before the descriptors are given (so that a
    // relative name it opens is found there); empty keeps the parent's.
    std::string directory;
};

struct Spawned {
    pid_t pid = -1;  // the child, when error is 0
    int error = 0;   // 0, or the errno of the failure: ENOENT, EACCES, ENOEXEC, EAGAIN...
};

// Starts the child of the plan. Does not wait for it: see wait_for.
inline Spawned spawn(const SpawnPlan &plan) {
    Spawned result;
    if (plan.argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char *> argv;
    for (const std::string &arg : plan.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if ((result.error = posix_spawn_file_actions_init(&actions)) != 0)
        return result;
    if ((result.error = posix_spawnattr_init(&attributes)) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    if (!plan.directory.empty())
        result.error = posix_spawn_file_actions_addchdir_np(&actions, plan.directory.c_str());
    int highest = 2;
    for (const SpawnDescriptor &d : plan.descriptors) {
        int error = 0;
        if (d.from == spawn_close)
            error = posix_spawn_file_actions_addclose(&actions, d.child);
        else if (d.from == spawn_dev_null)
            error = posix_spawn_file_actions_addopen(&actions, d.child, "/dev/null", O_RDWR, 0);
        else  // The same number on both sides keeps it open across exec.
            error = posix_spawn_file_actions_adddup2(&actions, d.from, d.child);
        if (error != 0 && result.error == 0)
            result.error = error;
        if (d.from != spawn_close && d.child > highest)
            highest = d.child;
    }
    // After the plan's own actions, whose sources may be any of these: what the plan does
    // not give the child between 3 and its highest, then everything above.
    for (int fd = 3; fd < highest && result.error == 0; ++fd) {
        bool given = false;
        for (const SpawnDescriptor &d : plan.descriptors)
            given = given || (d.child == fd && d.from != spawn_close);
        if (!given)
            result.error = posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (result.error == 0)
        result.error = posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    sigset_t all, mask;
    sigfillset(&all);
    sigemptyset(&mask);
    if (plan.mask)
        mask = *plan.mask;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (plan.new_process_group)
        flags |= POSIX_SPAWN_SETPGROUP;
    if (result.error == 0)
        result.error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (result.error == 0)
        result.error = posix_spawnattr_setsigmask(&attributes, &mask);
    if (result.error == 0)
        result.error = posix_spawnattr_setpgroup(&attributes, 0);
    if (result.error == 0)
        result.error = posix_spawnattr_setflags(&attributes, flags);
    if (result.error == 0) {
        const bool path = std::strchr(argv[0], '/') != nullptr;
        result.error = (path ? posix_spawn : posix_spawnp)(&result.pid, argv[0], &actions,
                                                           &attributes, argv.data(), environ);
    }
    if (result.error != 0)
        result.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Waits for the child to end and returns its wait status (WIFEXITED, WEXITSTATUS...), or -1
// with errno when there is no such child. Resumes when a signal interrupts the wait.
inline int wait_for(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : status;
}

}  // namespace groundwork
