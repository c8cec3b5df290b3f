/* The public C interface of the copy kernels: the sixteen measured kernels of the tool.
 * Each call runs iters iterations over the first floor(size / stride) * stride doubles of
 * its array(s), every element once per iteration in stride order (0, s, 2s, ..., then 1,
 * s+1, ...), and returns the time taken in time-stamp-counter ticks, whole: a call of more
 * than a second counts more ticks than an int holds. The variants 1, 2, 4 and 8 of one test do the same
 * work in different ways; the caller keeps the fastest.
 *   ls: load and sum a        vs: store a constant into a
 *   lc: load a, copy into b   cs: copy a into b (streaming stores where that is faster) */
#ifndef TIDEWELL_COPY_KERNELS_H
#define TIDEWELL_COPY_KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int64_t cpy_ls1(double *a, int stride, int size, int iters);
int64_t cpy_ls2(double *a, int stride, int size, int iters);
int64_t cpy_ls4(double *a, int stride, int size, int iters);
int64_t cpy_ls8(double *a, int stride, int size, int iters);
int64_t cpy_vs1(double *a, int stride, int size, int iters);
int64_t cpy_vs2(double *a, int stride, int size, int iters);
int64_t cpy_vs4(double *a, int stride, int size, int iters);
int64_t cpy_vs8(double *a, int stride, int size, int iters);
int64_t cpy_lc1(double *a, double *b, int stride, int size, int iters);
int64_t cpy_lc2(double *a, double *b, int stride, int size, int iters);
int64_t cpy_lc4(double *a, double *b, int stride, int size, int iters);
int64_t cpy_lc8(double *a, double *b, int stride, int size, int iters);
int64_t cpy_cs1(double *a, double *b, int stride, int size, int iters);
int64_t cpy_cs2(double *a, double *b, int stride, int size, int iters);
int64_t cpy_cs4(double *a, double *b, int stride, int size, int iters);
int64_t cpy_cs8(double *a, double *b, int stride, int size, int iters);

#ifdef __cplusplus
}
#endif

#endif
