/* clock: counts processor cycles as the calling thread's CPU time scaled by the clock rate
 * that /proc/cpuinfo reports. Not a hardware counter: time the thread spends blocked,
 * sleeping or descheduled is not counted.
 *
 * All state is process-global and unlocked: one measurement at a time, and a
 * start_counter/get_counter pair only means something when both run in the same thread.
 * Usable from C and C++. */
#ifndef CLOCK_H
#define CLOCK_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clock rate in GHz; 0.0 until the rate has been read. Written by core_mhz only. */
extern double cpu_ghz;
/* Verbosity passed to mhz when the first start_counter reads the rate by itself (initially
 * 1: that first start_counter prints the clock-rate line). Set it before measuring. */
extern int gverbose;
/* The start time of the most recent start_counter. */
extern struct timespec last_time;

/* Re-reads the rate from the first "cpu MHz" line of /proc/cpuinfo, stores it in cpu_ghz
 * and returns it in MHz; with verbose non-zero also prints the clock-rate line. Without a
 * usable rate it says so on standard error and falls back to 1 GHz (1000.0), so that
 * get_counter then counts nanoseconds. */
double core_mhz(int verbose);
/* The same as core_mhz. */
double mhz(int verbose);

/* Starts a measurement; reads the rate first if it has not been read (outside the
 * measured interval). */
void start_counter(void);
/* Cycles elapsed in the calling thread since the last start_counter; does not restart. */
double get_counter(void);

#ifdef __cplusplus
}
#endif

#endif
