/* The processor's time-stamp counter: the one place that reads it, for i386 and x86-64. */
#ifndef TIDEWELL_TSC_H
#define TIDEWELL_TSC_H

#include <stdint.h>

/* Ticks since reset. rdtsc is not ordered against the surrounding loads and stores, so
 * a measured interval should be long compared to the processor's reordering window. */
static inline uint64_t read_tsc(void) {
    uint32_t lo, hi;
    __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
    return ((uint64_t)hi << 32) | lo;
}

#endif
