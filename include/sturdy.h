/* sturdy: checked wrappers around system and library calls, signal installation and
 * signal-safe output, robust I/O, and TCP connection helpers.
 *
 * A checked wrapper has the parameters and result of the call it wraps; it either returns
 * a good result or writes one line to standard error and ends the process with status 1.
 * Usable from C and C++. */
#ifndef STURDY_H
#define STURDY_H

#include <dirent.h>
/* glibc declares a gai_error of its own (for asynchronous lookups) whenever _GNU_SOURCE is
 * on, as it always is under g++. Rename that declaration while netdb.h is read so that the
 * reporter below can have the name; include this header before anything that pulls in
 * netdb.h. */
#define gai_error glibc_async_gai_error
#include <netdb.h>
#undef gai_error
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Reporters: one line on standard error, then exit(1). ---- */
void unix_error(const char *msg) __attribute__((noreturn));
void posix_error(int code, const char *msg) __attribute__((noreturn));
void gai_error(int code, const char *msg) __attribute__((noreturn));
void app_error(const char *msg) __attribute__((noreturn));
void dns_error(const char *msg) __attribute__((noreturn));

/* ---- Checked wrappers of system and library calls ---- */

/* ---- Signal installation and signal-safe output ---- */

/* ---- Robust I/O ---- */

/* ---- Connection helpers ---- */

#ifdef __cplusplus
}
#endif

#endif /* STURDY_H */
