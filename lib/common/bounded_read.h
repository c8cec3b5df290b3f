/* The one reader of a named input: a path and a byte limit in, the text or a clear error
 * out. Every file a user names (a table, a cpuinfo file, /proc/cpuinfo itself) goes through
 * it, because each way of reading it by hand had its own trap:
 *
 * - a FIFO without a writer never blocks the reader: it is opened with O_NONBLOCK, which is
 *   then cleared, so that a writer that is there but slow is still read to its end (one
 *   that has not opened it yet reads as empty);
 * - every kind of file is capped: at most limit + 1 bytes are ever read, so a huge sparse
 *   file or a /proc file whose size says 0 is refused as too large without being read whole
 *   (a regular file whose size is already past the limit is refused unread);
 * - a named path must be a regular file or a FIFO: a directory is refused (EISDIR), and so
 *   is a device or socket (BOUNDED_READ_NOT_A_FILE), since /dev/zero would never end;
 * - a read error (EIO from /proc/self/mem, say) is reported, never taken for empty text.
 *
 * The core is C and header-only (static inline, reading into the caller's buffer), so that
 * the C-interface libraries use it without the C++ run-time, on x86-64 and i386 alike; the
 * C++ form returning text and a reason is in bounded_text.h. Neither prints nor exits: the
 * caller reports. Errors are errno values (ENOENT, EACCES, EIO, EISDIR, ...) or one of the
 * two negative codes below; bounded_reason() gives each in words. */
#ifndef GROUNDWORK_BOUNDED_READ_H
#define GROUNDWORK_BOUNDED_READ_H

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* More than the limit: the input is not what the caller reads. */
#define BOUNDED_READ_TOO_LARGE (-1)
/* A device, socket or anything else that is neither a regular file, a FIFO nor a folder. */
#define BOUNDED_READ_NOT_A_FILE (-2)

/* An error of the functions below in words, for "NAME: REASON" lines. */
static inline const char *bounded_reason(int error) {
    switch (error) {
        case 0:
            return "no error";
        case BOUNDED_READ_TOO_LARGE:
            return "too large";
        case BOUNDED_READ_NOT_A_FILE:
            return "not a regular file or a pipe";
        default:
            return strerror(error);
    }
}

/* Opens the named input for reading as described above and puts its descriptor (close on
 * exec) in *fd, its status in *st. Returns 0, or the error; *fd is then -1 and nothing is
 * left open. A regular file larger than limit is refused here, unread. */
static inline int bounded_open(const char *path, size_t limit, int *fd, struct stat *st) {
    int error = 0;
    int flags;
    *fd = -1;
    do {
        *fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (*fd < 0 && errno == EINTR);
    if (*fd < 0)
        return errno;
    if (fstat(*fd, st) != 0)
        error = errno;
    else if (S_ISDIR(st->st_mode))
        error = EISDIR;
    else if (!S_ISREG(st->st_mode) && !S_ISFIFO(st->st_mode))
        error = BOUNDED_READ_NOT_A_FILE;
    else if (S_ISREG(st->st_mode) && st->st_size > 0 && (unsigned long long)st->st_size > limit)
        error = BOUNDED_READ_TOO_LARGE;
    else if ((flags = fcntl(*fd, F_GETFL)) < 0 || fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        close(*fd);
        *fd = -1;
    }
    return error;
}

/* Reads from fd into buf until `want` bytes are there or the input ends; *got says how
 * many arrived. Returns 0 (the input ended when *got < want), or the errno of a failed
 * read. Interrupted reads are resumed. */
static inline int bounded_fill(int fd, char *buf, size_t want, size_t *got) {
    *got = 0;
    while (*got < want) {
        const ssize_t n = read(fd, buf + *got, want - *got);
        if (n > 0)
            *got += (size_t)n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

/* Reads the named input whole into buf, which holds size bytes: at most size - 1 bytes of
 * text, then a terminating NUL (so size - 1 is the limit). *length is the text's length
 * (0 on an error). Returns 0 or the error, as above. size must be at least 1. */
static inline int bounded_read_file(const char *path, char *buf, size_t size, size_t *length) {
    struct stat st;
    int fd;
    size_t got = 0;
    int error = bounded_open(path, size - 1, &fd, &st);
    *length = 0;
    buf[0] = '\0';
    if (error != 0)
        return error;
    /* One byte more than the limit: that it arrives is what says the input is too large. */
    error = bounded_fill(fd, buf, size, &got);
    close(fd);
    if (error == 0 && got == size)
        error = BOUNDED_READ_TOO_LARGE;
    if (error != 0) {
        buf[0] = '\0';
        return error;
    }
    buf[got] = '\0';
    *length = got;
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif
