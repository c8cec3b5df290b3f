/* The processor's time-stamp counter: the one place that reads it, for i386 and x86-64.
 * Plain C, so that the i386 builds and C callers include it as they are. */
#ifndef GROUNDWORK_PLATFORM_TSC_H
#define GROUNDWORK_PLATFORM_TSC_H

#include <stdint.h>

/* Ticks since reset. rdtsc is not ordered against the surrounding loads and stores, so
 * a measured interval should be long compared to the processor's reordering window. */
static inline uint64_t read_tsc(void) {
    uint32_t lo, hi;
    __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
    return ((uint64_t)hi << 32) | lo;
}

/* Ticks since reset, read only after every earlier instruction has completed (lfence), so
 * that a kernel's last loads fall inside its interval and its first ones do not start
 * before it. lfence came with SSE2: the i386 baseline build, which may run on processors
 * without it, falls back to the plain read. The memory clobber keeps the compiler from
 * moving the kernel's loads and stores across the read. */
static inline uint64_t read_tsc_ordered(void) {
#if defined(__SSE2__)
    uint32_t lo, hi;
    __asm__ __volatile__("lfence\n\trdtsc" : "=a"(lo), "=d"(hi)::"memory");
    return ((uint64_t)hi << 32) | lo;
#else
    __asm__ __volatile__("" ::: "memory");
    return read_tsc();
#endif
}

/* A spin-wait hint for a loop that polls memory or the counter: the processor eases off
 * the loop (and leaves its sibling thread the core) instead of filling its pipeline with
 * speculative loads. Encoded as rep nop, so every x86 processor runs it. */
static inline void spin_pause(void) {
    __asm__ __volatile__("pause" ::: "memory");
}

#endif
