// Euclid's algorithm in three recursive forms that differ only in where their values live:
// in argument registers, in a local of the caller reached through a pointer, and in pairs
// held in the callers' frames.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Truncating remainders throughout, so a negative operand can give a negative result:
// (4, -6) gives -2 and (-4, 6) gives 2.
long euclid_rec1(long a, long b);
long euclid_store1(long a, long b);
void euclid_store1_helper(long a, long b, long *dest);
long euclid_store2(long a, long b);
void euclid_store2_helper(const long *pair, long *dest);

typedef long (*euclid_fun)(long a, long b);

// euclid_rec1, euclid_store1, euclid_store2, then a null entry.
extern euclid_fun const funs[4];

#ifdef __cplusplus
}
#endif
