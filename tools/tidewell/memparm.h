/* The parameter record of the bandwidth tool, its globals and its capacities: what the
 * driver, the measurement sweep and the analysis share. */
#ifndef TIDEWELL_MEMPARM_H
#define TIDEWELL_MEMPARM_H

#include <assert.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One process's parameters. mxsize and minsize are element counts (8-byte doubles) once
 * the driver has turned the command line's exponents into sizes. */
struct memparm {
    int mxstrds; /* how many strides to run, from the front of strdr */
    int mxsize;  /* largest working set, elements */
    int minsize; /* smallest working set, elements */
    int mxiters; /* base iteration count */
    int nProc;   /* processes measuring at the same time */
    int mode;    /* the test's number (table/test_table.h) */
    int cid;     /* id of the process that uses this copy of the record */
    int optsel;  /* 0 measured kernels, 1 nominal cost only, 2 the smaller of both */
    int rep;     /* current repetition, from 1 */
};

enum {
    MAXPROC = 16, /* process slots: records and analysis store */
    MAXREP = 7,   /* repetition slots of the analysis store */
    NROWS = 24,   /* result matrix: row 0 stride labels, then one row per size */
    NCOLS = 20    /* result matrix: column 0 size labels, then one column per stride */
};

/* One process's result matrix, row after row; also the whole temporary data file. */
typedef double results_matrix[NROWS][NCOLS];

static_assert(sizeof(struct memparm) == 9 * 4, "memparm is nine 32-bit integers");
static_assert(sizeof(results_matrix) == 3840, "a temporary data file is 3840 bytes");

extern double tic;        /* clock rate in ticks per microsecond (numerically MHz) */
extern int nrofrep;       /* repetitions per test */
extern int chartrev;      /* 1: working-set sizes in reverse order in the result file */
extern const int strdr[]; /* strides in running order, then the end marker -1 */
extern int shared;        /* the parallel runtime's word; the tool never touches it */

#ifdef __cplusplus
}
#endif

#endif
