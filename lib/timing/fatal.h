// The clock module's way of giving up, kept only until it reports through die.h like the
// rest of the timing library: the message on standard error and exit status 1.
#pragma once

#include <cstdarg>

#include "die.h"

namespace perf {

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    groundwork::vdie(1, format, args);
}

}  // namespace perf
