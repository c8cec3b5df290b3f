/* bestofk: how many cycles one call of a function takes, robust against noise. The
 * function is called repeatedly, each call timed alone with the cycle counter of clock.h;
 * the K smallest samples are kept and the measurement ends as soon as they lie within a
 * relative tolerance of each other, or after a maximum number of samples. The result is
 * the smallest sample.
 *
 * Settings are process-global and apply from the next bestofk on, also when the measured
 * function itself changes them (the measurement in progress keeps those it started with).
 * One measurement at a time, in one thread; the measured function must not call bestofk
 * itself.
 * Usable from C and C++. */
#ifndef BESTOFK_H
#define BESTOFK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What is measured: a function of one element count. */
typedef void (*measured_fun_t)(long);

/* The smallest accepted sample, in cycles, of one call f(param). Samples of zero cycles or
 * less are discarded without counting; after 100000 of them in one measurement it gives up
 * with a line on standard error and returns the smallest sample accepted so far (0.0 when
 * there is none). Ends the process with status 1 when memory runs out. */
double bestofk(measured_fun_t f, long param);

/* Non-zero: read through a buffer before every sample so that the caches start cold. */
void set_bestofk_clear_cache(long flag);
/* Size in bytes of that buffer (default 512 KiB). Another size replaces the buffer at the
 * next clearing; the same size keeps it. */
void set_bestofk_cache_sizee(uint64_t size);
/* Distance in bytes between two reads of that buffer (default 32), used in whole 8-byte
 * words. Returns 0, or -1 with errno EINVAL for a stride below 8 bytes, which would never
 * advance; the previous stride then stays in force. */
int set_bestofk_cache_block(uint64_t stride);
/* Stored for callers that set it; the sampling does not depend on it. */
void set_bestofk_compensate(long flag);
/* K, the number of best samples that must agree (default 3). Returns 0, or -1 with errno
 * EINVAL for K below 1; the previous K then stays in force. */
int set_bestofk_k(long k);
/* Largest number of accepted samples in one measurement (default 20). */
void set_bestofk_maxsamples(long count);
/* Relative tolerance within which the K best samples must agree (default 0.01). */
void set_bestofk_epsilon(double tolerance);

#ifdef __cplusplus
}
#endif

#endif
