/* The tool's headers compile as C: its interfaces keep to C types and C linkage, with
 * the signatures the tool's parts call each other by. */
#include "analysis.h"
#include "cpufreq.h"
#include "memop.h"
#include "nominal.h"
#include "memparm.h"

double (*const tidewell_rate)(void) = getcpufrequency;
int (*const tidewell_sweep)(struct memparm *) = memop;
int (*const tidewell_analysis)(struct memparm *) = analyze_rep;
int (*const tidewell_nominal_one)(double *, int, int, int) = cpy_vsopt;
int (*const tidewell_nominal_two)(double *, double *, int, int, int) = cpy_csopt;
double *const tidewell_tic = &tic;
const int *const tidewell_strides = strdr;

struct memparm tidewell_master = {20, 1 << 20, 1 << 6, 16, 1, 0, 0, 0, 1};
static_assert(sizeof(results_matrix) / sizeof(double) == NROWS * NCOLS, "a matrix of doubles");
