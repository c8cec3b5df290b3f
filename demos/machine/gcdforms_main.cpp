// gcdforms [x [y]]: the greatest common divisor of x and y (both 1 by default) by each form
// of Euclid's algorithm in turn. The Linux build also traces every call of the first form.
#include <stdio.h>
#include <stdlib.h>

#include "gcdforms.h"

int main(int argc, char *argv[]) {
    int x = 1;
    int y = 1;
    if (argc >= 2)
        x = atoi(argv[1]);
    if (argc >= 3)
        y = atoi(argv[2]);
    for (int version = 0; funs[version] != nullptr; ++version) {
        long result = funs[version](x, y);
        // The result goes through %d: only its low 32 bits are shown.
        printf("Version %d.  GCD(%d, %d) = %d\n", version, x, y, static_cast<int>(result));
    }
    return 0;
}
