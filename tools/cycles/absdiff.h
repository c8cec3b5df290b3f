// The absolute-difference routines that branchcost times: two that select their result
// with a conditional move and one, written as instructions, that selects it with a
// conditional jump. All return |x - y|, wrapping like the machine when it overflows.
#pragma once

extern "C" {
long absdiff(long x, long y);
long cmovdiff(long x, long y);
long absdiff_asm(long x, long y);
}

// a - b as the machine computes it: wrapping, where signed overflow would be undefined.
inline long wrapping_sub(long a, long b) {
    return static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b));
}

// Both differences first, then a choice between them that compiles to a conditional move
// (at -O2): there is nothing to predict.
inline long select_absdiff(long x, long y) {
    long x_minus_y = wrapping_sub(x, y), y_minus_x = wrapping_sub(y, x);
    return x >= y ? x_minus_y : y_minus_x;
}
