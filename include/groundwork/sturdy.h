/* sturdy: checked wrappers around system and library calls, signal installation and
 * signal-safe output, robust I/O, and TCP connection helpers.
 *
 * A checked wrapper has the parameters and result of the call it wraps; it either returns
 * a good result or writes one line to standard error and ends the process with status 1.
 * Usable from C and C++. */
#ifndef STURDY_H
#define STURDY_H

#include <arpa/inet.h>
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

/* ---- Checked wrappers of system and library calls ----
 * Each makes its call once (an interrupted call is not retried) and returns the call's
 * result unchanged unless the result means failure. The few that test nothing are marked. */

/* Process control */
pid_t Fork(void);
int Execve(const char *path, char *const argv[], char *const envp[]);
pid_t Wait(int *status);
pid_t Waitpid(pid_t pid, int *status, int options);
int Kill(pid_t pid, int sig);
int Pause(void);                          /* tests nothing */
unsigned int Sleep(unsigned int seconds); /* tests nothing */
unsigned int Alarm(unsigned int seconds); /* tests nothing */
int Setpgid(pid_t pid, pid_t pgid);
pid_t Getpgrp(void); /* tests nothing */

/* Signal sets and masks */
int Sigprocmask(int how, const sigset_t *set, sigset_t *oldset);
int Sigemptyset(sigset_t *set);
int Sigfillset(sigset_t *set);
int Sigaddset(sigset_t *set, int signum);
int Sigdelset(sigset_t *set, int signum);
int Sigismember(const sigset_t *set, int signum); /* 1 member, 0 not */
int Sigsuspend(const sigset_t *mask);             /* -1 after a caught signal */

/* Unix I/O */
int Open(const char *path, int flags, mode_t mode);
ssize_t Read(int fd, void *buf, size_t count);        /* short counts and 0 returned */
ssize_t Write(int fd, const void *buf, size_t count); /* short counts returned */
off_t Lseek(int fd, off_t offset, int whence);
int Close(int fd);
int Select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, struct timeval *timeout);
int Dup2(int oldfd, int newfd);
int Stat(const char *path, struct stat *buf);
int Fstat(int fd, struct stat *buf);

/* Directories */
DIR *Opendir(const char *name);
struct dirent *Readdir(DIR *dir); /* NULL at the end of the directory */
int Closedir(DIR *dir);

/* Memory mapping */
void *Mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
int Munmap(void *addr, size_t length);

/* Dynamic storage */
void *Malloc(size_t size);
void *Realloc(void *ptr, size_t size); /* a NULL result ends the process, even for size 0 */
void *Calloc(size_t count, size_t size);
void Free(void *ptr); /* tests nothing */

/* Standard I/O */
int Fclose(FILE *stream);
FILE *Fdopen(int fd, const char *mode);
char *Fgets(char *buf, int size, FILE *stream); /* NULL at end of file */
FILE *Fopen(const char *path, const char *mode);
int Fputs(const char *text, FILE *stream);
size_t Fread(void *buf, size_t size, size_t count, FILE *stream); /* short at end of file */
/* Fwrite is never short, except that items of size 0 give 0 */
size_t Fwrite(const void *buf, size_t size, size_t count, FILE *stream);

/* Sockets */
int Socket(int domain, int type, int protocol);
int Setsockopt(int fd, int level, int name, const void *value, socklen_t length);
int Bind(int fd, const struct sockaddr *addr, socklen_t length);
int Listen(int fd, int backlog);
int Accept(int fd, struct sockaddr *addr, socklen_t *length);
int Connect(int fd, const struct sockaddr *addr, socklen_t length);

/* Address resolution. netdb.h defines the address record only when POSIX features are
 * on; declaring the tag here keeps these prototypes naming the system's record in a strict
 * ISO C build as well. */
struct addrinfo;
int Getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                struct addrinfo **result);
int Getnameinfo(const struct sockaddr *addr, socklen_t addrlen, char *host, socklen_t hostlen,
                char *serv, socklen_t servlen, int flags);
void Freeaddrinfo(struct addrinfo *list); /* tests nothing */
const char *Inet_ntop(int family, const void *src, char *dst, socklen_t size);
int Inet_pton(int family, const char *src, void *dst); /* returns 1 or ends the process */

/* Older host lookup: the failure line carries no resolver text */
struct hostent *Gethostbyname(const char *name);
struct hostent *Gethostbyaddr(const void *addr, socklen_t length, int type);

/* Threads: these calls return an error number, which the report describes */
int Pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *),
                   void *arg);
int Pthread_cancel(pthread_t thread);
int Pthread_join(pthread_t thread, void **result);
int Pthread_detach(pthread_t thread);
void Pthread_exit(void *result) __attribute__((noreturn));     /* tests nothing */
pthread_t Pthread_self(void);                                  /* tests nothing */
int Pthread_once(pthread_once_t *once, void (*routine)(void)); /* tests nothing */

/* Semaphores */
int Sem_init(sem_t *sem, int pshared, unsigned int value);
int P(sem_t *sem); /* sem_wait; an interrupted wait ends the process */
int V(sem_t *sem); /* sem_post */

/* ---- Signal installation and signal-safe output ----
 * Signal installs a handler with SA_RESTART and an empty mask (the signal being handled
 * stays blocked while its handler runs) and returns the previous handler.
 * The sio_ routines call nothing but write and _exit, so a signal handler may use them.
 * They write to standard output (descriptor 1) with one write each, add no newline, and
 * bypass the stdout buffer. sio_error and the Sio_ wrappers end the process with _exit(1):
 * no atexit functions, no flushing. */
typedef void handler_t(int);
handler_t *Signal(int signum, handler_t *handler);

ssize_t sio_puts(const char *text); /* the result of the write */
ssize_t sio_putl(long value);       /* plain decimal */
void sio_error(const char *text) __attribute__((noreturn));
ssize_t Sio_puts(const char *text);
ssize_t Sio_putl(long value);
void Sio_error(const char *text) __attribute__((noreturn));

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
 * a line on standard error). The port is a decimal number from 0 to 65535, digits only,
 * never a service name; 0 (any port) only for open_listenfd. Other text fails as an
 * unknown service (EAI_SERVICE) before any socket is made. */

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
