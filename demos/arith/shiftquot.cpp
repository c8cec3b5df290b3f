// shiftquot: each argument divided by 8 and by 16 with right shifts.
//
// Usage: shiftquot [x...]   (strtol, base 0, cut to 32 bits)
#include <cstdio>
#include <cstdlib>

#include "shiftquot.h"

int main(int argc, char *argv[]) {
    for (int i = 1; i < argc; i++) {
        const int x = static_cast<int>(strtol(argv[i], nullptr, 0));
        printf("x = %d, x/8 = %d, x/16 = %d\n", x, div8(x), div16(x));
    }
    return 0;
}
