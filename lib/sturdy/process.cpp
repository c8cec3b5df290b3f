// Checked wrappers for process control, signal sets and signal masks.
#include "sturdy.h"

#include <cerrno>

#include "checks_internal.h"

using sturdy::unless_negative;

extern "C" {

pid_t Fork(void) {
    return unless_negative(fork(), "Fork error");
}

int Execve(const char *path, char *const argv[], char *const envp[]) {
    return unless_negative(execve(path, argv, envp), "Execve error");
}

pid_t Wait(int *status) {
    return unless_negative(wait(status), "Wait error");
}

pid_t Waitpid(pid_t pid, int *status, int options) {
    return unless_negative(waitpid(pid, status, options), "Waitpid error");
}

int Kill(pid_t pid, int sig) {
    return unless_negative(kill(pid, sig), "Kill error");
}

// pause only ever returns -1 after a caught signal, which is what a caller waits for.
int Pause(void) {
    return pause();
}

unsigned int Sleep(unsigned int seconds) {
    return sleep(seconds);
}

unsigned int Alarm(unsigned int seconds) {
    return alarm(seconds);
}

int Setpgid(pid_t pid, pid_t pgid) {
    return unless_negative(setpgid(pid, pgid), "Setpgid error");
}

pid_t Getpgrp(void) {
    return getpgrp();
}

int Sigprocmask(int how, const sigset_t *set, sigset_t *oldset) {
    return unless_negative(sigprocmask(how, set, oldset), "Sigprocmask error");
}

int Sigemptyset(sigset_t *set) {
    return unless_negative(sigemptyset(set), "Sigemptyset error");
}

int Sigfillset(sigset_t *set) {
    return unless_negative(sigfillset(set), "Sigfillset error");
}

int Sigaddset(sigset_t *set, int signum) {
    return unless_negative(sigaddset(set, signum), "Sigaddset error");
}

int Sigdelset(sigset_t *set, int signum) {
    return unless_negative(sigdelset(set, signum), "Sigdelset error");
}

int Sigismember(const sigset_t *set, int signum) {
    return unless_negative(sigismember(set, signum), "Sigismember error");
}

// sigsuspend always returns -1; being woken by a caught signal (EINTR) is its success.
int Sigsuspend(const sigset_t *mask) {
    int result = sigsuspend(mask);
    if (errno != EINTR)
        unix_error("Sigsuspend error");
    return result;
}

}  // extern "C"
