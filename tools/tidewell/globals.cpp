// The tool's globals, defined once for the driver, the sweep and the analysis.
#include "memparm.h"
#include "options.h"

extern "C" {

double tic;
int nrofrep = tidewell::default_repetitions;
int chartrev = 0;
const int strdr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64, -1};
int shared = 0;
}

// Every stride of the table (all but the end marker) has a column after the labels.
static_assert(sizeof strdr / sizeof strdr[0] - 1 <= NCOLS - 1, "strides beyond the matrix");
static_assert(sizeof shared == 4, "the runtime expects one 4-byte word");
