#include "absdiff.h"

extern "C" long absdiff(long x, long y) {
    return select_absdiff(x, y);
}

// The same choice with the comparison the other way round.
extern "C" long cmovdiff(long x, long y) {
    long x_minus_y = wrapping_sub(x, y), y_minus_x = wrapping_sub(y, x);
    return y <= x ? x_minus_y : y_minus_x;
}
