// Comparison routines for float that look at bit patterns instead of values. Both are
// unfinished in the same way: they add up the two sign bits (0, 1 or 2) and return that.
#ifndef FLOATORDER_H
#define FLOATORDER_H

#ifdef __cplusplus
extern "C" {
#endif

// Supplied by the program that links floatorder: the 32-bit pattern of a float, of which
// only bit 31 (the sign) is read.
unsigned f2u(float x);

int float_ge(float x, float y);
int float_le(float x, float y);

#ifdef __cplusplus
}
#endif

#endif
