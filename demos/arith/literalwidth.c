/* C, not C++: which type an unsuffixed literal gets, and so whether it compares above
   zero, is the subject, and C's rules for it are the ones shown. */
#include <limits.h>
#include <stdio.h>

#include "literalwidth.h"
#include "literalwidth_dmin64.h"

/* The minimum 32-bit value in its decimal and hexadecimal forms. On x86-64 the decimal
   2147483648 is a long, so its negation is negative; 0x80000000 is an unsigned int and
   compares above zero, though stored in an int it is negative. The run-time verdicts read
   volatile copies so that the comparison really happens while the program runs. */
void t32(void) {
    int dnegliteral32 = -2147483648;
    int hnegliteral32 = 0x80000000;
    volatile int drun = dnegliteral32;
    volatile int hrun = hnegliteral32;

    printf("dnegliteral32 = %d (0x%x)\n", dnegliteral32, dnegliteral32);
    printf("hnegliteral32 = %d (0x%x)\n", hnegliteral32, hnegliteral32);
    printf("dpos32 = %d hpos32 = %d\n", -2147483648 > 0, 0x80000000 > 0);
    printf("dpos32a = %d hpos32a = %d\n", drun > 0, hrun > 0);
}

/* The same for 64 bits, where the decimal form has no wider signed type to fall back on;
   its build-time verdict is the one printed value in which the two builds differ. */
void t64(void) {
    long long dnegliteral64 = dmin64;
    long long hnegliteral64 = 0x8000000000000000;
    volatile long long drun = dnegliteral64;
    volatile long long hrun = hnegliteral64;

    printf("dnegliteral64 = %lld (0x%llx)\n", dnegliteral64, dnegliteral64);
    printf("hnegliteral64 = %lld (0x%llx)\n", hnegliteral64, hnegliteral64);
    printf("dpos64 = %d, hpos64 = %d\n", dmin64_positive, 0x8000000000000000 > 0);
    printf("dpos64a = %d, hpos64a = %d\n", drun > 0, hrun > 0);
}

/* The sound spelling: negate the largest value, which fits the signed type, then
   subtract one. */
void hm1(void) {
    int h32m1 = -0x7FFFFFFF - 1;
    long long h64m1 = -0x7FFFFFFFFFFFFFFF - 1;

    printf("h32m1 = %d (0x%x).  h32m1pos = %d\n", h32m1, h32m1, -0x7FFFFFFF - 1 > 0);
    printf("h64m1 = %lld (0x%llx).  h64m1pos = %d\n", h64m1, h64m1, -0x7FFFFFFFFFFFFFFF - 1 > 0);
}

void new_defs32(void) {
    const struct literal_expression expressions[] = {LITERAL_EXPRESSIONS(LITERAL_EXPRESSION_ENTRY)};
    size_t i;

    for (i = 0; i < sizeof expressions / sizeof expressions[0]; i++) {
        printf("%s -> %lld (0x%llx)\n", expressions[i].text, expressions[i].value,
               expressions[i].value);
    }
}

int main(void) {
    printf("word size = %d\n", (int)(sizeof(long) * CHAR_BIT));
    t32();
    t64();
    hm1();
    new_defs32();
    return 0;
}
