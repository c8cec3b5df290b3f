// multstore in a unit of its own: the compiler cannot see mult2's body from here.
#include "prodsave.h"

extern "C" void multstore(long x, long y, long *dest) {
    *dest = mult2(x, y);
}
