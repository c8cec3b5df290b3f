// The overflow tests of prodcheck that read the multiply's flags from inline assembly.
// Those that let the compiler multiply (tmult_ok1 to tmult_ok3) rely on the multiply being
// the last instruction to set the flags before the assembly statement: nothing tells the
// compiler so. The "memory" clobber keeps the store of the product, and so the multiply
// itself, ahead of the statement.
#include "prodcheck.h"

#include <climits>

extern "C" {

// The flag lands in %al, but the compiler does not know that the statement wrote the
// return register: it loads the 0 of the return statement after it, and the flag is lost.
int tmult_ok1(long x, long y, long *dest) {
    *dest = wrapped_product(x, y);
    asm volatile("setae %%al" : : : "rax", "memory");
    return 0;
}

// %bl is callee-saved: naming it as clobbered makes the function save and restore %rbx.
int tmult_ok2(long x, long y, long *dest) {
    int result;
    *dest = wrapped_product(x, y);
    asm volatile(
        "setae %%bl\n\t"
        "movzbl %%bl, %[val]"
        : [val] "=r"(result)
        :
        : "rbx", "memory");
    return result;
}

int tmult_ok3(long x, long y, long *dest) {
    unsigned char bresult;
    *dest = wrapped_product(x, y);
    asm volatile("setae %[b]" : [b] "=r"(bresult) : : "memory");
    return bresult;
}

int tmult_ok4(long x, long y, long *dest) {
    unsigned char bresult;
    long product;
    asm("imulq %[x], %[p]\n\t"
        "setae %[b]"
        : [p] "=r"(product), [b] "=r"(bresult)
        : [x] "r"(x), "0"(y)
        : "cc");
    *dest = product;
    return bresult;
}

// The one-operand multiply takes x in %rax and leaves the product in %rdx:%rax; dest,
// which arrives in %rdx, is moved aside by the compiler because both are clobbered.
int umult_ok(unsigned long x, unsigned long y, unsigned long *dest) {
    unsigned char bresult;
    asm("movq %[x], %%rax\n\t"
        "mulq %[y]\n\t"
        "movq %%rax, %[p]\n\t"
        "setae %[b]"
        : [p] "=m"(*dest), [b] "=r"(bresult)
        : [x] "r"(x), [y] "r"(y)
        : "rax", "rdx", "cc");
    return bresult;
}

long tmult_sat(long x, long y) {
    long product;
    if (!__builtin_mul_overflow(x, y, &product))
        return product;
    return (x ^ y) >= 0 ? LONG_MAX : LONG_MIN;
}

}  // extern "C"
