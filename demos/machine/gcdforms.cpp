// The three forms of Euclid's algorithm. Built without optimisation, so every parameter
// and local lives in the frame and the forms differ visibly in how they use the stack.
#include "gcdforms.h"

#include <stdio.h>

// Each form takes its remainder a % b itself, whose sign follows a, so that the division
// shows in its own frame. The divide instruction traps on the one pair whose quotient does
// not fit, (minimum long, -1), although its remainder is plainly 0; so is the remainder of
// every a by -1, and each form answers a divisor of -1 with 0 before dividing.

extern "C" {

long euclid_rec1(long a, long b) {
#ifndef GCDFORMS_QUIET
    printf("\ta = %ld.  b = %ld\n", a, b);
#endif
    if (b == 0)
        return a;
    return euclid_rec1(b, b == -1 ? 0 : a % b);
}

void euclid_store1_helper(long a, long b, long *dest) {
    long t;
    if (b == 0) {
        t = a;
    } else {
        euclid_store1_helper(b, b == -1 ? 0 : a % b, &t);
    }
    *dest = t;
}

long euclid_store1(long a, long b) {
    long result;
    euclid_store1_helper(a, b, &result);
    return result;
}

void euclid_store2_helper(const long *pair, long *dest) {
    long a = pair[0];
    long b = pair[1];
    long t;
    if (b == 0) {
        t = pair[0];
    } else {
        long next[2] = {b, b == -1 ? 0 : a % b};
        euclid_store2_helper(next, &t);
    }
    *dest = t;
}

long euclid_store2(long a, long b) {
    long pair[2] = {a, b};
    long result;
    euclid_store2_helper(pair, &result);
    return result;
}

euclid_fun const funs[4] = {euclid_rec1, euclid_store1, euclid_store2, nullptr};

}  // extern "C"
