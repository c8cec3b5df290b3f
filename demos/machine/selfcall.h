// Recursion and mutual recursion, to be read in machine code: every routine makes real
// calls and returns through each of them on the way back.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 2 to the n, wrapping in 64 bits: rexp(63) is the minimum long, and from 64 on it is 0.
long rexp(unsigned long n);
// 1 when x has an even (even) or odd (odd) number of one bits, else 0.
long even(unsigned long x);
long odd(unsigned long x);
// odd of x sign-extended to 64 bits: a negative x also counts the copies of its sign bit.
long parity(int x);

#ifdef __cplusplus
}
#endif
