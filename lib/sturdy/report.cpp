// The one place where a failure detected by a checked wrapper becomes a report: a single
// line on standard error, then the end of the process with status 1, a failure status, so
// that a shell or a parent process sees that the run failed.
#include "sturdy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int failure_status = 1;

[[noreturn]] void report(const char *msg, const char *reason) {
    if (reason != nullptr) {
        std::fprintf(stderr, "%s: %s\n", msg, reason);
    } else {
        std::fprintf(stderr, "%s\n", msg);
    }
    std::exit(failure_status);
}

}  // namespace

extern "C" {

void unix_error(const char *msg) {
    report(msg, std::strerror(errno));
}

void posix_error(int code, const char *msg) {
    report(msg, std::strerror(code));
}

void gai_error(int code, const char *msg) {
    report(msg, gai_strerror(code));
}

void app_error(const char *msg) {
    report(msg, nullptr);
}

void dns_error(const char *msg) {
    report(msg, nullptr);
}

}  // extern "C"
