/* C, so that joining a C program does not make it a C++ one (or link the C++ library). */
#define _GNU_SOURCE /* program_invocation_short_name */
#include "stdout_check.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The process that installed the check; 0 before. */
static pid_t owner = 0;

int stdout_check_close(FILE *stream) {
    /* A failed write empties the buffer, so the flush below may have nothing left to fail on:
     * the flag is all that remembers it. */
    const int failed_earlier = ferror(stream) != 0;
    int failure = 0;
    if (fflush(stream) != 0)
        failure = errno;
    /* The close still matters: a file system may report a lost write only there. When the
     * flush succeeded, EBADF means the descriptor was never open, and nothing was written. */
    if (fclose(stream) != 0 && failure == 0 && errno != EBADF)
        failure = errno;
    if (failure == 0 && failed_earlier)
        failure = STDOUT_CHECK_EARLIER_FAILURE;
    return failure;
}

void stdout_check_report(FILE *to, const char *program, int failure) {
    const char *reason =
        failure == STDOUT_CHECK_EARLIER_FAILURE ? "an earlier write failed" : strerror(failure);
    fprintf(to, "%s: write error on standard output: %s\n", program, reason);
}

/* Runs after every exit handler that the program registers, since the check is installed
 * before main. Only _exit can change the status now (exit must not be called again from an
 * exit handler), and it skips the C library's final flush: the other streams still open are
 * flushed here, so that no file the program wrote loses its end. */
static void check_at_exit(void) {
    int failure;
    if (getpid() != owner)
        return;
    failure = stdout_check_close(stdout);
    if (failure != 0) {
        fflush(NULL);
        stdout_check_report(stderr, program_invocation_short_name, failure);
        _exit(1);
    }
}

void stdout_check_install(void) {
    if (owner != 0)
        return;
    owner = getpid();
    atexit(check_at_exit);
}
