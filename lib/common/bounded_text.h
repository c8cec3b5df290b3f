// The bounded reader of bounded_read.h for C++ programs: the text of a named input as a
// string, or the error with its reason. Header-only like the core, so each program compiles
// it with its own settings (i386, sanitizers).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "bounded_read.h"

namespace groundwork {

struct BoundedText {
    std::string text;    // the whole input; empty on an error
    int error = 0;       // 0, an errno value or a BOUNDED_READ_ code
    std::string reason;  // bounded_reason(error); empty when the text was read
    // Which file it was (for a caller that must never replace its own input).
    dev_t device = 0;
    ino_t inode = 0;
    bool ok() const { return error == 0; }
};

namespace bounded_detail {

inline void fail(BoundedText &in, int error) {
    in.text.clear();
    in.error = error;
    in.reason = bounded_reason(error);
}

// Reads fd to its end into in.text, refusing more than limit bytes. The string grows with
// what arrives, so a small input under a large limit costs only its size.
inline void read_to_end(int fd, std::size_t limit, BoundedText &in) {
    constexpr std::size_t chunk = 64 * 1024;
    for (;;) {
        const std::size_t had = in.text.size();
        const std::size_t want = std::min(chunk, limit + 1 - had);
        in.text.resize(had + want);
        std::size_t got = 0;
        const int error = bounded_fill(fd, in.text.data() + had, want, &got);
        in.text.resize(had + got);
        if (error != 0)
            return fail(in, error);
        if (in.text.size() > limit)
            return fail(in, BOUNDED_READ_TOO_LARGE);
        if (got < want)
            return;
    }
}

}  // namespace bounded_detail

// The named input's text, at most limit bytes (limit < SIZE_MAX), under the rules of
// bounded_read.h.
inline BoundedText read_bounded(const std::string &path, std::size_t limit) {
    BoundedText in;
    int fd = -1;
    struct stat st {};
    if (const int error = bounded_open(path.c_str(), limit, &fd, &st); error != 0) {
        bounded_detail::fail(in, error);
        return in;
    }
    in.device = st.st_dev;
    in.inode = st.st_ino;
    bounded_detail::read_to_end(fd, limit, in);
    close(fd);
    return in;
}

// The text of an input already open, such as standard input for "-": whatever the user
// connected (a terminal included) is read to its end, at most limit bytes; the descriptor
// stays open.
inline BoundedText read_bounded_descriptor(int fd, std::size_t limit) {
    BoundedText in;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        bounded_detail::fail(in, errno);
        return in;
    }
    in.device = st.st_dev;
    in.inode = st.st_ino;
    bounded_detail::read_to_end(fd, limit, in);
    return in;
}

}  // namespace groundwork
