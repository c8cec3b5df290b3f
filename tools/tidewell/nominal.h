/* The nominal-cost kernels: the sweep calls one of them in place of the measured copy
 * kernels when the record's optsel asks for the nominal cost. They time nothing and read
 * only the first element of each array. */
#ifndef TIDEWELL_NOMINAL_H
#define TIDEWELL_NOMINAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* stride + a[0] + size + iters (+ b[0]), formed in floating point, truncated. */
int cpy_lsopt(double *a, int stride, int size, int iters);
int cpy_vsopt(double *a, int stride, int size, int iters);
int cpy_lcopt(double *a, double *b, int stride, int size, int iters);
int cpy_csopt(double *a, double *b, int stride, int size, int iters);

#ifdef __cplusplus
}
#endif

#endif
