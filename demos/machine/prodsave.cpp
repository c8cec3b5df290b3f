// prodsave: main and mult2; multstore, in the other unit, calls back into this one.
#include <stdio.h>

#include "prodsave.h"

extern "C" long mult2(long a, long b) {
    return a * b;
}

int main() {
    long product;
    multstore(2, 3, &product);
    printf("2 * 3 --> %ld\n", product);
    return 0;
}
