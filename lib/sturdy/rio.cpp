// Robust I/O: transfers that survive short counts and interrupting signals, and a
// buffered reader that hands out lines and blocks from one read-ahead buffer.
#include "sturdy.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

static_assert(READER_BUFFER_SIZE == 8192);
static_assert(offsetof(rio_reader, buffer) == 16, "descriptor, count, pointer, then buffer");

// Makes sure the reader holds unread bytes: when its buffer is empty, refills it with one
// read of a whole buffer, restarting after an interruption. Returns the number of bytes
// buffered, 0 at end of file, -1 on error (the buffer then stays empty).
ssize_t fill(rio_reader *rp) {
    while (rp->unread_count <= 0) {
        ssize_t got = read(rp->descriptor, rp->buffer, sizeof rp->buffer);
        rp->unread_count = static_cast<int>(got);
        if (got < 0) {
            if (errno != EINTR)
                return -1;
        } else if (got == 0) {
            return 0;
        } else {
            rp->next_unread = rp->buffer;
        }
    }
    return rp->unread_count;
}

// Moves count buffered bytes to dst.
void hand_out(rio_reader *rp, char *dst, size_t count) {
    std::memcpy(dst, rp->next_unread, count);
    rp->next_unread += count;
    rp->unread_count -= static_cast<int>(count);
}

// Hands out up to n bytes from the reader's buffer, refilling it when it is empty. One
// call never mixes bytes of two refills: fewer buffered bytes than asked make a short
// count, and the next call refills. Returns at least 1 when n is at least 1, 0 at end of
// file, -1 on error.
ssize_t rio_read(rio_reader *rp, char *dst, size_t n) {
    ssize_t ready = fill(rp);
    if (ready <= 0)
        return ready;
    size_t count = std::min(n, static_cast<size_t>(ready));
    hand_out(rp, dst, count);
    return static_cast<ssize_t>(count);
}

// Fills dst with n bytes taken from read_some(pos, count), which returns how many it
// placed (at least 1), 0 at end of file, or -1 on an error that is not an interruption.
// The count is short only at end of file.
template <typename ReadSome>
ssize_t read_fully(void *dst, size_t n, ReadSome read_some) {
    char *pos = static_cast<char *>(dst);
    size_t remaining = n;
    while (remaining != 0) {
        ssize_t got = read_some(pos, remaining);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        remaining -= static_cast<size_t>(got);
        pos += got;
    }
    return static_cast<ssize_t>(n - remaining);
}

}  // namespace

extern "C" {

ssize_t rio_readn(int fd, void *dst, size_t n) {
    return read_fully(dst, n, [fd](char *pos, size_t count) {
        ssize_t got;
        do {
            got = read(fd, pos, count);
        } while (got < 0 && errno == EINTR);
        return got;
    });
}

ssize_t rio_writen(int fd, const void *src, size_t n) {
    const char *pos = static_cast<const char *>(src);
    size_t remaining = n;
    while (remaining != 0) {
        ssize_t put = write(fd, pos, remaining);
        if (put <= 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        remaining -= static_cast<size_t>(put);
        pos += put;
    }
    return static_cast<ssize_t>(n);
}

void rio_readinitb(rio_reader *rp, int fd) {
    rp->descriptor = fd;
    rp->unread_count = 0;
    rp->next_unread = rp->buffer;
}

ssize_t rio_readnb(rio_reader *rp, void *dst, size_t n) {
    return read_fully(dst, n, [rp](char *pos, size_t count) { return rio_read(rp, pos, count); });
}

ssize_t rio_readlineb(rio_reader *rp, void *dst, size_t maxlen) {
    // A zero-length destination has no room even for the terminating zero byte.
    if (maxlen == 0) {
        errno = EINVAL;
        return -1;
    }
    // The line is taken in runs: the buffered bytes up to and including a newline, or up
    // to the room left. Bytes, results and refills are those of taking one byte at a time.
    char *pos = static_cast<char *>(dst);
    const size_t room = maxlen - 1;
    size_t stored = 0;
    while (stored < room) {
        ssize_t ready = fill(rp);
        if (ready < 0)
            return -1;  // what was stored stays, unterminated
        if (ready == 0) {
            if (stored == 0)
                return 0;  // end of file: the destination is left untouched
            break;
        }
        size_t run = std::min(room - stored, static_cast<size_t>(ready));
        const void *newline = std::memchr(rp->next_unread, '\n', run);
        if (newline != nullptr)
            run = static_cast<size_t>(static_cast<const char *>(newline) - rp->next_unread) + 1;
        hand_out(rp, pos + stored, run);
        stored += run;
        if (newline != nullptr)
            break;
    }
    pos[stored] = '\0';
    return static_cast<ssize_t>(stored);
}

ssize_t Rio_readn(int fd, void *dst, size_t n) {
    ssize_t got = rio_readn(fd, dst, n);
    if (got < 0)
        unix_error("Rio_readn error");
    return got;
}

ssize_t Rio_writen(int fd, const void *src, size_t n) {
    ssize_t put = rio_writen(fd, src, n);
    if (put != static_cast<ssize_t>(n))
        unix_error("Rio_writen error");
    return put;
}

void Rio_readinitb(rio_reader *rp, int fd) {
    rio_readinitb(rp, fd);
}

ssize_t Rio_readnb(rio_reader *rp, void *dst, size_t n) {
    ssize_t got = rio_readnb(rp, dst, n);
    if (got < 0)
        unix_error("Rio_readnb error");
    return got;
}

ssize_t Rio_readlineb(rio_reader *rp, void *dst, size_t maxlen) {
    ssize_t got = rio_readlineb(rp, dst, maxlen);
    if (got < 0)
        unix_error("Rio_readlineb error");
    return got;
}

}  // extern "C"
