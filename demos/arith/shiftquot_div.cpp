// An arithmetic right shift rounds toward minus infinity; adding 2^k - 1 to a negative
// dividend first makes it round toward zero. The bias comes from the sign mask x >> 31
// (all ones for a negative x), so no branch is needed.
#include "shiftquot.h"

extern "C" {

int div8(int x) {
    const int bias = (x >> 31) & 7;
    return (x + bias) >> 3;
}

int div16(int x) {
    const int bias = (x >> 31) & 15;
    return (x + bias) >> 4;
}

int div2k(int x, int k) {
    k &= 31;
    // 2^k - 1 formed unsigned: for k = 31, 2^k is not an int.
    const int bias = (x >> 31) & static_cast<int>((1u << k) - 1u);
    return (x + bias) >> k;
}

}  // extern "C"
