// The signals that end a program of the toolkit from outside it. A program that has files of
// its own on disk or children running catches each of these (unless its caller ignores it,
// and then it stays ignored), removes what it made, and ends by the same signal.
#pragma once

#include <csignal>
#include <initializer_list>

namespace groundwork {

// Every signal whose default action ends the process and that reaches it from outside: a
// terminal (SIGINT, SIGQUIT, SIGHUP), another process (SIGTERM, SIGUSR1, SIGUSR2, SIGPWR,
// SIGSTKFLT and the real-time signals), a limit (SIGXCPU), a timer (SIGALRM, SIGVTALRM,
// SIGPROF), a descriptor (SIGIO) or a reader that went away (SIGPIPE).
//
// Left out on purpose: the signals of the program's own faults (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS, SIGABRT), which keep their default so that a crash is reported
// and dumped as a crash; and SIGXFSZ, which every program ignores from its start, so that a
// write past the file-size limit fails with EFBIG and takes the ordinary failure path.
inline sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                          SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR}) {
        sigaddset(&set, sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        sigaddset(&set, sig);
    }
    return set;
}

// Calls each(sig) for every signal of ending_signals(), in increasing order.
template <typename Each>
void for_each_ending_signal(Each each) {
    const sigset_t set = ending_signals();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&set, sig) == 1) {
            each(sig);
        }
    }
}

}  // namespace groundwork
