/*
 * Fills a static array of longs with their own indices at startup, then sums either its first n
 * elements or every 32nd; empty asm statements and a volatile sink keep each addition in place.
 */
#include "elemcost_kernels.h"

namespace {

constexpr long stride = 32;  // longs: 256 bytes
long data[kernel_max_count * stride];
volatile unsigned long sink;

struct Fill {
    Fill() {
        for (long i = 0; i < kernel_max_count * stride; ++i)
            data[i] = i;
    }
} fill;

}  // namespace

extern "C" void array_sum(long n) {
    unsigned long s = 0;
    for (long i = 0; i < n; ++i) {
        s += static_cast<unsigned long>(data[i]);
        asm volatile("" : "+r"(s));
    }
    sink = s;
}

extern "C" void strided_sum(long n) {
    unsigned long s = 0;
    for (long i = 0; i < n; ++i) {
        // The array holds kernel_max_count * stride longs, so n must not exceed kernel_max_count.
        s += static_cast<unsigned long>(data[i * stride]);
        asm volatile("" : "+r"(s));
    }
    sink = s;
}
