// Division by powers of two with right shifts, rounded toward zero as division is.
#ifndef SHIFTQUOT_H
#define SHIFTQUOT_H

#ifdef __cplusplus
extern "C" {
#endif

int div8(int x);
int div16(int x);
// x / 2^k, with k taken modulo 32 as the processor's shift takes its count.
int div2k(int x, int k);

#ifdef __cplusplus
}
#endif

#endif
