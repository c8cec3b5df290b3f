// How a program of the toolkit, or a library below a C interface, gives up: one formatted
// message on standard error, then the exit status. Header-only and free of the C++
// runtime, so that the libraries that use it still link into plain C programs.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace groundwork {

[[noreturn]] inline void vdie(int status, const char *format, va_list args) {
    std::vfprintf(stderr, format, args);
    std::exit(status);
}

[[noreturn]] __attribute__((format(printf, 2, 3))) inline void die(int status, const char *format,
                                                                   ...) {
    va_list args;
    va_start(args, format);
    vdie(status, format, args);
}

}  // namespace groundwork
