/* The state every program of the toolkit starts from, whatever its parent left it
 * (program_start.c establishes it before main, in every program toolkit_program builds):
 *
 * - Descriptors 0, 1 and 2 are open. One that was closed (as `>&-` leaves it) is opened on
 *   /dev/null for reading only: standard input reads as empty, and every write on standard
 *   output or error fails with EBADF, as it would on the closed descriptor, so the check of
 *   standard output still reports the lost output. Without this the first file the program
 *   opens would take the closed number and receive its console text.
 * - SIGCHLD is at its default. An ignored SIGCHLD survives exec and makes the kernel reap
 *   the children itself, so that every wait for one hangs or fails.
 * - SIGXFSZ is ignored, so that a write past the file-size limit (`ulimit -f`) fails with
 *   EFBIG and takes the program's ordinary failure path, with its clean-up, instead of
 *   ending it on the spot. A child the program starts gets its own default back (spawn_child.h).
 *
 * C, so that C programs take it without the C++ run-time; i386 and x86-64 alike. */
#ifndef GROUNDWORK_SANE_START_H
#define GROUNDWORK_SANE_START_H

#ifdef __cplusplus
extern "C" {
#endif

/* Establishes the state above. Returns 0, or the errno value of opening /dev/null when a
 * closed descriptor could not be filled (the signals are set in any case). Uses system
 * calls only, so it may run before anything else in the process. */
int sane_start(void);

#ifdef __cplusplus
}
#endif

#endif
