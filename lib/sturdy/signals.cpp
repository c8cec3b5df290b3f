// Signal installation, and output routines that a signal handler may call.
//
// The sio_ routines call no function but write and _exit, both async-signal-safe: no stdio
// (its buffers and locks may be mid-update in the interrupted code), nothing that locks or
// allocates, no static data. Counting, conversion and reversal are done here on the stack.
#include "sturdy.h"

#include <cstdint>

namespace {

constexpr int stdout_fd = 1;
constexpr int sio_failure_status = 1;

// Up to 19 digits of a 64-bit magnitude, a minus sign and the terminating zero byte.
constexpr int putl_buffer_size = 21;
static_assert(sizeof(long) <= sizeof(std::uint64_t));

size_t text_length(const char *text) {
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

void reverse(char *text) {
    size_t back = text_length(text);
    size_t front = 0;
    while (front + 1 < back) {
        --back;
        char swapped = text[front];
        text[front] = text[back];
        text[back] = swapped;
        ++front;
    }
}

}  // namespace

extern "C" {

handler_t *Signal(int signum, handler_t *handler) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signum, &action, &previous) < 0)
        unix_error("Signal error");
    return previous.sa_handler;
}

ssize_t sio_puts(const char *text) {
    return write(stdout_fd, text, text_length(text));
}

ssize_t sio_putl(long value) {
    char text[putl_buffer_size];
    // Negating in unsigned arithmetic gives the right magnitude for LONG_MIN as well.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int length = 0;
    do {
        text[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text[length++] = '-';
    text[length] = '\0';
    reverse(text);
    return sio_puts(text);
}

void sio_error(const char *text) {
    sio_puts(text);
    _exit(sio_failure_status);
}

ssize_t Sio_puts(const char *text) {
    ssize_t written = sio_puts(text);
    if (written < 0)
        sio_error("Sio_puts error");
    return written;
}

ssize_t Sio_putl(long value) {
    ssize_t written = sio_putl(value);
    if (written < 0)
        sio_error("Sio_putl error");
    return written;
}

void Sio_error(const char *text) {
    sio_error(text);
}

}  // extern "C"
