// Fuzz target for the robust I/O readers. The input is split into a control part and a
// data part. The data is served through a link-time seam on read (-Wl,--wrap=read) in
// pieces whose sizes, and interruptions, the control part chooses; the control part also
// chooses a sequence of line and block reads. Every result is checked against a plain
// model of the data, so any byte lost, repeated, reordered or cut wrongly aborts the run.
#include "sturdy.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" ssize_t __real_read(int fd, void *buf, size_t n);

namespace {

// A descriptor number that no process has open: reads on it are served by the seam.
constexpr int fuzz_fd = 1 << 20;

// Control bytes, taken in turn; once they run out every choice is 0.
struct Control {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    size_t next = 0;
    unsigned take() { return next < size ? bytes[next++] : 0; }
};

struct Source {
    std::string data;
    size_t served = 0;
    Control pieces;  // how the seam cuts the data
} source;

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "robust I/O fuzz: %s\n", what);
        std::abort();
    }
}

// The reader's view of the data: what the model says is still unread.
struct Model {
    const std::string &data;
    size_t pos = 0;
};

void check_line(rio_reader &reader, Model &model, size_t maxlen) {
    std::vector<char> dst(maxlen + 1, '#');
    errno = 0;
    ssize_t got = rio_readlineb(&reader, dst.data(), maxlen);
    if (maxlen == 0) {
        check(got == -1 && errno == EINVAL && dst[0] == '#', "maxlen 0 must fail untouched");
        return;
    }
    size_t want = 0;
    while (want + 1 < maxlen && model.pos + want < model.data.size()) {
        if (model.data[model.pos + want++] == '\n')
            break;
    }
    check(got == static_cast<ssize_t>(want), "line length");
    if (want == 0 && maxlen > 1) {
        check(dst[0] == '#', "end of file must leave the destination untouched");
        return;
    }
    check(std::memcmp(dst.data(), model.data.data() + model.pos, want) == 0, "line bytes");
    check(dst[want] == '\0', "line terminator");
    check(dst[want + 1] == '#', "byte written past the terminator");
    model.pos += want;
}

void check_block(rio_reader &reader, Model &model, size_t n) {
    std::vector<char> dst(n + 1, '#');
    ssize_t got = rio_readnb(&reader, dst.data(), n);
    size_t want = std::min(n, model.data.size() - model.pos);
    check(got == static_cast<ssize_t>(want), "block length");
    check(std::memcmp(dst.data(), model.data.data() + model.pos, want) == 0, "block bytes");
    check(dst[n] == '#', "byte written past the block");
    model.pos += want;
}

// Reads as the control bytes say, then the rest at once; then end of file, twice.
void check_unbuffered(Control &ops, const std::string &data) {
    size_t pos = 0;
    auto step = [&](size_t n) {
        std::vector<char> dst(n + 1);
        ssize_t got = rio_readn(fuzz_fd, dst.data(), n);
        size_t want = std::min(n, data.size() - pos);
        check(got == static_cast<ssize_t>(want), "rio_readn length");
        check(std::memcmp(dst.data(), data.data() + pos, want) == 0, "rio_readn bytes");
        pos += want;
    };
    while (ops.next < ops.size)
        step(ops.take() * 37 % 5000);
    step(data.size() - pos + 1);
    step(1);
    check(pos == data.size(), "rio_readn left data unread");
}

}  // namespace

// The seam: pieces of 1 to 64 bytes, or up to 16 KiB, or an interruption, as the control
// bytes say; other descriptors go to the kernel.
extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n) {
    if (fd != fuzz_fd)
        return __real_read(fd, buf, n);
    unsigned c = source.pieces.take();
    if (c % 13 == 12) {
        errno = EINTR;
        return -1;
    }
    size_t piece = c < 128 ? 1 + c % 64 : (c - 127) * 128;
    piece = std::min({piece, n, source.data.size() - source.served});
    std::memcpy(buf, source.data.data() + source.served, piece);
    source.served += piece;
    return static_cast<ssize_t>(piece);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0)
        return 0;
    // Byte 0 says how much of the rest is control: half of it for the seam's pieces,
    // half for the operations.
    size_t control = std::min<size_t>(size - 1, bytes[0] * 2);
    const uint8_t *ctrl = bytes + 1;
    size_t half = control / 2;
    Control ops{ctrl + half, control - half};
    source.data.assign(reinterpret_cast<const char *>(ctrl + control), size - 1 - control);
    source.served = 0;
    source.pieces = Control{ctrl, half};

    rio_reader reader;
    rio_readinitb(&reader, fuzz_fd);
    Model model{source.data};
    while (ops.next < ops.size) {
        unsigned op = ops.take();
        size_t n = op >> 1;
        if (n > 100)
            n = (n - 100) * 400;  // up to 10800 bytes: refills inside one call
        if (op & 1) {
            check_block(reader, model, n);
        } else {
            check_line(reader, model, n);
        }
    }
    // The rest as lines; end of file is not remembered, so asking again gives 0 again.
    while (model.pos < model.data.size())
        check_line(reader, model, 100);
    check_line(reader, model, 100);
    check_block(reader, model, 100);

    source.served = 0;
    source.pieces.next = 0;
    ops.next = 0;
    check_unbuffered(ops, source.data);
    return 0;
}
