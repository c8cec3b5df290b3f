/* linefit: the least-squares line y = slope * x + intercept through n points, and how
 * well it fits. Keeps no state; the arrays are only read. Degenerate input (n = 0, all x
 * equal) gives IEEE infinities or not-a-numbers, not an error. Usable from C and C++. */
#ifndef LINEFIT_H
#define LINEFIT_H

#ifdef __cplusplus
extern "C" {
#endif

double ls_slope(double x[], double y[], int n);
double ls_intercept(double x[], double y[], int n);
/* The error of each point relative to its prediction (divided by the prediction itself,
 * so a negative prediction gives a negative error; a prediction of exactly 0.0 leaves the
 * error absolute): kind 0 gives their mean, kind 1 the largest of them (never below 0.0).
 * Another kind, met at the first point, ends the process with status 1. */
double ls_error(double x[], double y[], int n, int kind);

#ifdef __cplusplus
}
#endif

#endif
