// The recursive routines of selfcall; main lives in a unit of its own, so that main's calls
// are real calls too.
#include "selfcall.h"

extern "C" {

long rexp(unsigned long n) {
    if (n == 0)
        return 1;
    // Doubled as unsigned: the wrap past 2^63 is the demonstration, not an overflow.
    return static_cast<long>(2 * static_cast<unsigned long>(rexp(n - 1)));
}

long even(unsigned long x) {
    if (x == 0)
        return 1;
    return (x & 1) ? odd(x >> 1) : even(x >> 1);
}

long odd(unsigned long x) {
    if (x == 0)
        return 0;
    return (x & 1) ? even(x >> 1) : odd(x >> 1);
}

long parity(int x) {
    return odd(static_cast<unsigned long>(static_cast<long>(x)));
}

}  // extern "C"
