/* The clock rate of the time-stamp counter, in ticks per microsecond. */
#ifndef TIDEWELL_CPUFREQ_H
#define TIDEWELL_CPUFREQ_H

#ifdef __cplusplus
extern "C" {
#endif

/* The "cpu MHz" entry of cpuinfo when it lies within the file's first 512 bytes,
 * otherwise the counter's rate measured against the time of day. */
double getcpufrequency(void);

#ifdef __cplusplus
}

namespace tidewell {

// getcpufrequency with another file in place of the system's cpuinfo.
double cpu_frequency_from(const char *path);
// The counter's rate measured three times over 100 ms; the largest of the three.
double measured_tsc_rate();

}  // namespace tidewell
#endif

#endif
