#include "absdiff.h"

extern "C" long absdiff(long x, long y) {
    return select_absdiff(x, y);
}

// The same choice with the comparison the other way round: y with x, moving x - y in
// (cmovle) when y <= x. The compiler picks the comparison's direction from the order in
// which the differences are computed; x - y first would give absdiff's cmovge again.
extern "C" long cmovdiff(long x, long y) {
    long y_minus_x = wrapping_sub(y, x);
    long x_minus_y = wrapping_sub(x, y);
    return y <= x ? x_minus_y : y_minus_x;
}
