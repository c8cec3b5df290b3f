/* The measurement sweep of one process. */
#ifndef TIDEWELL_MEMOP_H
#define TIDEWELL_MEMOP_H

#include "memparm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sweeps every stride and working-set size of the record's test, in a run of the command
 * line's defaults (tidewell::plain_run), storing what the test measures in each cell:
 * bandwidths in bytes per microsecond, or for a latency test the chase's nanoseconds per
 * load (its loaders store nothing), and writes the matrix to this process's temporary data
 * file (the loaders of a latency test write none). Calls
 * barrier() the same number of times for every record of one run. The sweep and report()
 * of it: returns 0, or -1 after printing why when the working set cannot be allocated or
 * the file cannot be created. */
int memop(struct memparm *p);

#ifdef __cplusplus
}

#include "report.h"
#include "run.h"

namespace tidewell {

// memop in the run, without a word printed: what went wrong, for report() to print.
Failure measure(const memparm &p, const Run &run);

}  // namespace tidewell
#endif

#endif
