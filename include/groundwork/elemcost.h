/* elemcost: cycles per element of a function of an element count. The function is
 * measured with bestofk at a series of counts, a least-squares line is fitted through
 * the points (count, cycles), and its slope is the cost per element; the intercept is
 * the fixed cost of one call. Usable from C and C++. */
#ifndef ELEMCOST_H
#define ELEMCOST_H

#include <stdio.h>

#include "bestofk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Measures f at `samples` counts between n * fraction and n, spaced evenly (method 0; a
 * single sample sits at the smallest count) or drawn at random (method 1, from the same
 * seed on every call), and returns the slope: not-a-number with fewer than two distinct
 * counts. When stream is not null, verbosity 1 (or negative) prints the summary line and
 * 2 or more the table of points before it. A measurement below one cycle is reported on
 * standard error and still used. Another method ends the process with status 1 once a
 * sample is taken, as does running out of memory. */
double find_elemcost_full(measured_fun_t f, long n, long samples, FILE *stream, int method,
                          long verbosity, double fraction);
/* 100 random counts between 0.3 n and n, nothing printed. */
double find_elemcost(measured_fun_t f, long n);
/* The cycles of one call f(count), exactly as bestofk measures them. */
double measure_function(measured_fun_t f, long count);

#ifdef __cplusplus
}
#endif

#endif
