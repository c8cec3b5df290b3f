// The overflow tests of ovfcompare. Divisions are int divisions of the sign-extended
// operands and truncate toward zero.
#include <climits>
#include <cstdlib>

#include "ovfcompare.h"

namespace {

// The low 32 bits of the exact product, wrapped in two's complement.
int wrapped_product(int x, int y) {
    return static_cast<int>(static_cast<unsigned>(x) * static_cast<unsigned>(y));
}

// The product divided by x gives y back. INT_MIN / -1 is the one quotient the divide
// instruction refuses; it arises exactly for x = -1 and y = INT_MIN, which do not fit.
int quotient_gives_back(int x, int y) {
    const int p = wrapped_product(x, y);
    if (x == -1 && p == INT_MIN)
        return 0;
    return p / x == y;
}

}  // namespace

extern "C" {

int test_cmult_ok(signed char x, signed char y) {
    const int product = x * y;
    return product >= SCHAR_MIN && product <= SCHAR_MAX;
}

int cmult_ok(signed char x, signed char y) {
    if (x == 0)
        return 1;
    const signed char p = static_cast<signed char>(x * y);
    return p / x == y;
}

int cmult_ok2(signed char x, signed char y) {
    if (x == 0 || y == 0)
        return 1;
    if (x < 0 && y < 0)
        return SCHAR_MAX / x <= y;
    if (x < 0)
        return SCHAR_MIN / x >= y;
    if (y < 0)
        return SCHAR_MIN / x <= y;
    return SCHAR_MAX / x >= y;
}

int cmult_ok3(signed char x, signed char y) {
    if (x == 0 || y == 0)
        return 1;
    const int limit = (x < 0) == (y < 0) ? SCHAR_MAX : SCHAR_MIN;
    return y >= limit / x;
}

int bad_cmult_ok(signed char x, signed char y) {
    if (x == 0)
        return 1;
    return SCHAR_MAX / -abs(x) >= y;
}

int tmult_ok(int x, int y) {
    return x == 0 || quotient_gives_back(x, y);
}

int tmult_ovf(int x, int y) {
    return x != 0 && !quotient_gives_back(x, y);
}

int tmult_ok2(int x, int y) {
    const long long product = static_cast<long long>(x) * y;
    return product == static_cast<int>(product);
}

int tmult_ovf2(int x, int y) {
    return !tmult_ok2(x, y);
}

// The product is wrapped to 32 bits before it is widened, so it always equals the sign
// extension of its own low half.
int bad_tmult_ok(int x, int y) {
    const long long product = wrapped_product(x, y);
    return product == static_cast<int>(product);
}

}  // extern "C"
