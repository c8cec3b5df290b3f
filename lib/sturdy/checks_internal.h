// The tests that most checked wrappers share. Each passes a good result through unchanged
// and hands a failure to its reporter, which does not return.
#pragma once

#include "sturdy.h"

namespace sturdy {

// For calls that return a negative value on failure and leave the reason in errno.
template <typename Result>
Result unless_negative(Result result, const char *msg) {
    if (result < 0)
        unix_error(msg);
    return result;
}

// For calls that return a null pointer on failure and leave the reason in errno.
template <typename Pointer>
Pointer *unless_null(Pointer *result, const char *msg) {
    if (result == nullptr)
        unix_error(msg);
    return result;
}

// For calls that return an error number instead of setting errno (threads).
inline int unless_error_number(int code, const char *msg) {
    if (code != 0)
        posix_error(code, msg);
    return code;
}

}  // namespace sturdy
