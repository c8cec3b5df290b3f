// The nominal-cost kernels: a cost formed from the arguments alone, with no clock read, which
// the sweep uses in place of (optsel 1) or beside (optsel 2) the measured copy kernels.
#include "nominal.h"

namespace {

int one_array_cost(const double *a, int stride, int size, int iters) {
    return static_cast<int>(stride + a[0] + size + iters);
}

int two_array_cost(const double *a, const double *b, int stride, int size, int iters) {
    return static_cast<int>(stride + a[0] + size + iters + b[0]);
}

}  // namespace

extern "C" {

int cpy_lsopt(double *a, int stride, int size, int iters) {
    return one_array_cost(a, stride, size, iters);
}

int cpy_vsopt(double *a, int stride, int size, int iters) {
    return one_array_cost(a, stride, size, iters);
}

int cpy_lcopt(double *a, double *b, int stride, int size, int iters) {
    return two_array_cost(a, b, stride, size, iters);
}

int cpy_csopt(double *a, double *b, int stride, int size, int iters) {
    return two_array_cost(a, b, stride, size, iters);
}
}
