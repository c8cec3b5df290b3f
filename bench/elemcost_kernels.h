// Three functions of an element count whose shape is known, measured by the timing
// benchmarks with every tool through the same machine code: the platform module's chain of
// dependent additions (one core cycle an element) and two sums.
#pragma once

#include "rates.h"

extern "C" {
// The sum of the first n longs of an 8 KiB array (in L1 after the first call): one load and
// one dependent addition an element.
void array_sum(long n);
// The sum of every 32nd long, a 64-byte line every 256 bytes of a 256 KiB array: 75 KiB at
// 300 elements and 250 KiB at 1000, beyond L1 and within L2 at every count the benchmarks
// use (here L1 holds 48 KiB, L2 1 MiB): one dependent addition and one line from L2 an
// element.
void strided_sum(long n);
}

// The largest count the benchmarks pass (the arrays hold that many elements).
constexpr long kernel_max_count = 1000;
