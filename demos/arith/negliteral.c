/* C90, not C++ or a later C: the subject is how C90 types an unsuffixed decimal literal that
   does not fit a 32-bit long. It becomes unsigned long, so -2147483648 and 2147483649 - 1
   are unsigned here, where on x86-64 (and under C99) they are signed. */
#include <limits.h>
#include <stdio.h>

#include "literalwidth.h"

/* Whether two spellings of the minimum 32-bit value are negative. The plain literals
   (decimal -2147483648 and hexadecimal 0x80000000) are unsigned, so neither is; negating
   the largest value and subtracting one stays signed in both bases. */
void t32(void) {
    printf("dcomp = %d, hcomp = %d\n", -2147483648 < 0, 0x80000000 < 0);
    printf("dcomp2 = %d, hcomp2 = %d\n", -2147483647 - 1 < 0, -0x7FFFFFFF - 1 < 0);
}

void new_defs32(void) {
    const struct literal_expression expressions[] = {LITERAL_EXPRESSIONS(LITERAL_EXPRESSION_ENTRY)};
    size_t i;

    for (i = 0; i < sizeof expressions / sizeof expressions[0]; i++) {
        printf("%s -> %lld\n", expressions[i].text, expressions[i].value);
    }
}

int main(void) {
    printf("word size = %d\n", (int)(sizeof(long) * CHAR_BIT));
    t32();
    new_defs32();
    return 0;
}
