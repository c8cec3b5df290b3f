// prodcheck: multiplies two 64-bit operands and runs each overflow test of prodcheck.h
// against a reference verdict found by division. A test line is "OK" when its verdict and
// its stored product agree with the reference, "ERR" otherwise.
//
// Usage: prodcheck [x [y]]   (strtol, base 0; defaults 0x100000000 and 0xffffffff)
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "prodcheck.h"

namespace {

// The product fits when dividing it by x gives y back. The one quotient that the divide
// instruction refuses, the smallest long over -1, arises exactly when x = -1 and y is the
// smallest long, whose product does not fit.
int signed_reference(long x, long y, long product) {
    if (x == 0)
        return 1;
    if (x == -1 && product == LONG_MIN)
        return 0;
    return product / x == y;
}

int unsigned_reference(unsigned long x, unsigned long y, unsigned long product) {
    return x == 0 || product / x == y;
}

const char *mark(int verdict, int ok, unsigned long stored, unsigned long product) {
    return verdict == ok && stored == product ? "OK" : "ERR";
}

struct SignedTest {
    const char *format;
    int (*test)(long, long, long *);
};

// tmult_ok2 twice in a row, as the demonstration has always shown it.
const SignedTest signed_tests[] = {
    {"%s tmult_ok_asm: %ld*%ld->%ld, ok = %d\n", tmult_ok_asm},
    {"%s tmult_ok1: %ld*%ld->%ld, ok = %d\n", tmult_ok1},
    {"%s tmult_ok2: %ld*%ld->%ld, ok = %d\n", tmult_ok2},
    {"%s tmult_ok2: %ld*%ld->%ld, ok = %d\n", tmult_ok2},
    {"%s tmult_ok3: %ld*%ld->%ld, ok = %d\n", tmult_ok3},
    {"%s tmult_ok4: %ld*%ld->%ld, ok = %d\n", tmult_ok4},
};

struct UnsignedTest {
    const char *format;
    int (*test)(unsigned long, unsigned long, unsigned long *);
};

const UnsignedTest unsigned_tests[] = {
    {"%s umult_ok_asm: %lu*%lu->%lu, ok = %d\n", umult_ok_asm},
    {"%s umult_ok: %lu*%lu->%lu, ok = %d\n", umult_ok},
};

}  // namespace

int main(int argc, char *argv[]) {
    const long x = argc >= 2 ? strtol(argv[1], nullptr, 0) : 4294967296L;
    const long y = argc >= 3 ? strtol(argv[2], nullptr, 0) : 4294967295L;

    const long p = wrapped_product(x, y);
    const int ok = signed_reference(x, y, p);
    printf("Signed multiply: %ld*%ld->%ld, ok = %d\n", x, y, p, ok);
    for (const SignedTest &t : signed_tests) {
        long stored = 0;
        const int verdict = t.test(x, y, &stored);
        printf(t.format, mark(verdict, ok, stored, p), x, y, stored, verdict);
    }

    const unsigned long ux = x, uy = y, up = p;
    const int uok = unsigned_reference(ux, uy, up);
    printf("\nUnsigned long multiply: %lu*%lu->%lu, ok = %d\n", ux, uy, up, uok);
    for (const UnsignedTest &t : unsigned_tests) {
        unsigned long stored = 0;
        const int verdict = t.test(ux, uy, &stored);
        printf(t.format, mark(verdict, uok, stored, up), ux, uy, stored, verdict);
    }
    return 0;
}
