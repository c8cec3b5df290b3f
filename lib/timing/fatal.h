// How the cycle timing library ends the process on a condition it cannot measure past:
// the message on standard error and exit status 1.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace perf {

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

}  // namespace perf
