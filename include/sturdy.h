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
/* Every routine restarts a read or write interrupted by a signal; any other failure is
 * -1 with errno as the failing call left it (bytes already moved are not reported). */

#define READER_BUFFER_SIZE 8192

/* A buffered reader, owned by the caller. next_unread points into the record's own
 * buffer, so the record must stay where it is from rio_readinitb to its last use. */
typedef struct {
    int descriptor;   /* read from, never closed */
    int unread_count; /* bytes read ahead and not yet handed out; <= 0: buffer empty */
    char *next_unread;
    char buffer[READER_BUFFER_SIZE];
} rio_reader;

/* Exactly n bytes unless end of file comes first (then the bytes before it). */
ssize_t rio_readn(int fd, void *dst, size_t n);
/* n bytes, or -1: never a short count. */
ssize_t rio_writen(int fd, const void *src, size_t n);
void rio_readinitb(rio_reader *rp, int fd);
/* As rio_readn, through the reader's buffer; mixes freely with rio_readlineb. */
ssize_t rio_readnb(rio_reader *rp, void *dst, size_t n);
/* One line, newline included, of at most maxlen - 1 bytes, then a zero byte; 0 at end
 * of file with the destination untouched. maxlen 0 stores nothing and fails (EINVAL). */
ssize_t rio_readlineb(rio_reader *rp, void *dst, size_t maxlen);

ssize_t Rio_readn(int fd, void *dst, size_t n);
ssize_t Rio_writen(int fd, const void *src, size_t n);
void Rio_readinitb(rio_reader *rp, int fd);
ssize_t Rio_readnb(rio_reader *rp, void *dst, size_t n);
ssize_t Rio_readlineb(rio_reader *rp, void *dst, size_t maxlen);

/* ---- Connection helpers ---- */
/* The helpers return a descriptor the caller owns, -1 when no address worked (errno as
 * the last failing call left it) or -2 when the name or port could not be resolved (after
 * a line on standard error). The port is a decimal number, never a service name. */

#define LISTEN_BACKLOG 1024

int open_clientfd(const char *host, const char *port);
/* Listens on the wildcard address of the first family that can be bound. */
int open_listenfd(const char *port);
int Open_clientfd(const char *host, const char *port);
int Open_listenfd(const char *port);

/* In the object netsnippets.o, not in the library: a fresh IPv4 stream socket. */
int fragments(void);

#ifdef __cplusplus
}
#endif

#endif /* STURDY_H */
