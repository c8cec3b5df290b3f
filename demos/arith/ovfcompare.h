// Overflow tests for signed multiplication that ovfcompare compares: 8-bit ones against the
// range reference test_cmult_ok, and 32-bit ones. Each returns 1 when the product fits.
#ifndef OVFCOMPARE_H
#define OVFCOMPARE_H

#ifdef __cplusplus
extern "C" {
#endif

// The reference: the exact product lies in -128..127.
int test_cmult_ok(signed char x, signed char y);
// Divides the truncated product by x and compares with y.
int cmult_ok(signed char x, signed char y);
// Compares y with the quotient of a limit by x, choosing the limit and the direction of
// the comparison by the signs of x and y.
int cmult_ok2(signed char x, signed char y);
// The same limits with y >= limit / x in every case: wrong for some positive y.
int cmult_ok3(signed char x, signed char y);
// A flawed form: right only for a few operands.
int bad_cmult_ok(signed char x, signed char y);

// The 32-bit product divided by x gives y back; tmult_ovf is its negation, 0 for x = 0.
int tmult_ok(int x, int y);
int tmult_ovf(int x, int y);
// The 64-bit product equals its own low 32 bits sign-extended; tmult_ovf2 is the negation.
int tmult_ok2(int x, int y);
int tmult_ovf2(int x, int y);
// tmult_ok2 with the product formed in 32 bits before widening: it never fails.
int bad_tmult_ok(int x, int y);

#ifdef __cplusplus
}
#endif

#endif
