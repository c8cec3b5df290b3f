/* C, so that joining a C program does not make it a C++ one (or link the C++ library). */
#define _GNU_SOURCE /* program_invocation_short_name, fopencookie */
#include "stdout_check.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The process that installed the check. */
static pid_t owner = 0;

/* The stream the C library made for descriptor 1, kept so that `stdout` never dangles once
 * the check has closed the stream that replaced it. */
static FILE *library_stdout = NULL;

/* The errno value of the first write on standard output that failed, 0 while none has. The
 * stream itself keeps only a flag, and its buffer is emptied by the failed write, so a later
 * flush has nothing left to fail on and cannot say why. */
static int first_write_error = 0;

/* The write function of standard output: everything goes to descriptor 1 as the C library's
 * own stream would send it, and the first failure's reason is kept. A short count marks the
 * stream's error flag. */
static ssize_t write_stdout(void *cookie, const char *buf, size_t size) {
    size_t done = 0;
    (void)cookie;
    while (done < size) {
        const ssize_t n = write(STDOUT_FILENO, buf + done, size - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (first_write_error == 0)
                first_write_error = n < 0 ? errno : EIO;
            break;
        }
    }
    return (ssize_t)done;
}

static int close_stdout(void *cookie) {
    (void)cookie;
    return close(STDOUT_FILENO);
}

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
    fprintf(to, "%s: cannot write standard output: %s\n", program, reason);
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
    if (library_stdout != NULL)
        stdout = library_stdout;
    /* The first failure is the one that lost output; a later one may only follow from it. */
    if (failure != 0 && first_write_error != 0)
        failure = first_write_error;
    if (failure != 0) {
        fflush(NULL);
        stdout_check_report(stderr, program_invocation_short_name, failure);
        _exit(1);
    }
}

void stdout_check_install(void) {
    const cookie_io_functions_t io = {NULL, write_stdout, NULL, close_stdout};
    FILE *stream;
    owner = getpid();
    fflush(stdout);
    stream = fopencookie(NULL, "w", io);
    if (stream != NULL) {
        /* The C library's choice for descriptor 1: lines to a terminal, blocks elsewhere. */
        setvbuf(stream, NULL, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
        library_stdout = stdout;
        stdout = stream;
    }
    atexit(check_at_exit);
}
