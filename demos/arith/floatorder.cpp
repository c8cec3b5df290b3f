#include "floatorder.h"

namespace {

constexpr unsigned sign_shift = 31;

// f2u(x) is called before f2u(y): an f2u with side effects sees them in that order.
int sign_bit_sum(float x, float y) {
    unsigned ux = f2u(x);
    unsigned uy = f2u(y);
    unsigned sx = ux >> sign_shift;
    unsigned sy = uy >> sign_shift;
    return static_cast<int>(sx + sy);
}

}  // namespace

int float_ge(float x, float y) {
    return sign_bit_sum(x, y);
}

int float_le(float x, float y) {
    return sign_bit_sum(x, y);
}
