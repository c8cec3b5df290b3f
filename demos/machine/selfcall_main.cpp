// selfcall: a power of two by recursion, and a parity by mutual recursion.
#include <stdio.h>

#include "selfcall.h"

int main() {
    const unsigned long power = 4;
    printf("2^%lu --> %ld\n", power, rexp(power));
    const int bits = 22;
    printf("parity(%lu) --> %ld\n", static_cast<unsigned long>(bits), parity(bits));
    return 0;
}
