/* Whether what a program wrote on standard output reached its file. Every program built by
 * toolkit_program checks this at exit (program_start.c registers the check before
 * main runs) and ends with status 1 and one line on standard error when output was lost:
 *
 *   NAME: cannot write standard output: REASON
 *
 * REASON is the first failure's: "No space left on device", "Broken pipe" (SIGPIPE
 * ignored), "Bad file descriptor" (started with standard output closed), "File too large".
 *
 * C, like its callers may be: it joins C programs as well as C++ ones and needs nothing of
 * either's run-time beyond the C library. */
#ifndef GROUNDWORK_STDOUT_CHECK_H
#define GROUNDWORK_STDOUT_CHECK_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* stdout_check_close's verdict for a stream whose write failed earlier while nothing failed
 * at the close: the stream keeps its error flag, but not the reason. */
#define STDOUT_CHECK_EARLIER_FAILURE (-1)

/* Flushes and closes the stream. Returns 0 when everything written to it reached its file,
 * else the errno value of the failure or STDOUT_CHECK_EARLIER_FAILURE. A stream whose
 * descriptor was never open (a program started with standard output closed) and that had
 * nothing to write has lost nothing. */
int stdout_check_close(FILE *stream);

/* Writes the one line that says a program's output was lost on `to`; failure is what
 * stdout_check_close returned. */
void stdout_check_report(FILE *to, const char *program, int failure);

/* Makes the exit of this process check standard output: closes it and, when output was
 * lost, reports it on standard error with the first failure's reason and ends the process
 * with status 1 instead of the status it was ending with.
 * To keep that reason, `stdout` becomes a stream of its own that writes to descriptor 1
 * exactly as the C library's did (line buffered on a terminal, fully elsewhere). It has no
 * descriptor of its own: fileno(stdout) is -1, so code that needs the descriptor names
 * STDOUT_FILENO. Anything written through the C library's `stdout` before the call is
 * flushed first. Only the calling process checks: a child made by fork that
 * ends through exit() leaves the report to its parent. Once per process: every program
 * built by toolkit_program has it called before main. */
void stdout_check_install(void);

#ifdef __cplusplus
}
#endif

#endif
