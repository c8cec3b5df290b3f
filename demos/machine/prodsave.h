// The two units of prodsave meet only here, so that multstore reaches mult2 by a call
// from outside mult2's unit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

long mult2(long a, long b);
// *dest = mult2(x, y); dest must survive the call, so it waits in a callee-saved register.
void multstore(long x, long y, long *dest);

#ifdef __cplusplus
}
#endif
