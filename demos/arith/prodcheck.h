// The multiplication overflow tests of prodcheck. Each stores the wrapped 64-bit product
// through dest and returns 1 when the product fits in 64 bits, 0 when it overflowed; every
// one reads the flags that the multiply instruction itself set.
#ifndef PRODCHECK_H
#define PRODCHECK_H

#ifdef __cplusplus
extern "C" {
#endif

// The low 64 bits of the exact product, wrapped in two's complement as the multiply
// instruction leaves them.
static inline long wrapped_product(long x, long y) {
    return (long)((unsigned long)x * (unsigned long)y);
}

// Written directly as instructions.
int tmult_ok_asm(long x, long y, long *dest);
int umult_ok_asm(unsigned long x, unsigned long y, unsigned long *dest);

// Ordinary multiplication followed by inline assembly that reads the carry flag.
// tmult_ok1 captures the flag and then loses it: it always returns 0.
int tmult_ok1(long x, long y, long *dest);
int tmult_ok2(long x, long y, long *dest);
int tmult_ok3(long x, long y, long *dest);
// The multiply and the flag capture in one assembly statement.
int tmult_ok4(long x, long y, long *dest);
int umult_ok(unsigned long x, unsigned long y, unsigned long *dest);

// The wrapped product when it fits; otherwise the largest long when x and y have the same
// sign (top bit), the smallest when their signs differ.
long tmult_sat(long x, long y);

#ifdef __cplusplus
}
#endif

#endif
