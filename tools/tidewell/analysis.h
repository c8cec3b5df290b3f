/* The analysis of one test: reads back (and deletes) every process's temporary data file
 * of every repetition, writes the table of maxima to the result file and prints the
 * spread of the repetitions. */
#ifndef TIDEWELL_ANALYSIS_H
#define TIDEWELL_ANALYSIS_H

#include "memparm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the driver's master record once the repetitions of its test have run, in a run
 * of the command line's defaults (tidewell::plain_run); the analysis and report() of it. Returns 0,
 * or -1 after printing why when a file cannot be opened or written, or when the run does not fit
 * the store of MAXREP repetitions of MAXPROC processes. */
int analyze_rep(struct memparm *p);

#ifdef __cplusplus
}

#include <cstdio>
#include <functional>
#include <string>

#include "report.h"
#include "run.h"

namespace tidewell {

// analyze_rep in the run, with the facts its repetitions gathered for the notes, without a
// word printed: the files read and removed and the result file written, with what went
// wrong and the spread, for report() to print.
Analysis analyze(const memparm &p, const Run &run, const TestFacts &facts);

// Writes a result through the run's draft `key` (a test's number, or temp_files::totals_draft
// or curve_draft of it) of the file `name`, and renames the draft onto the name once it is
// complete: an earlier result stays whole when anything fails, and another name hard-linked
// to the old result keeps its content. The draft goes on failure.
Failure write_through_draft(int key, int nproc, const std::string &name,
                            const std::function<void(std::FILE *)> &write);

// A working set's label in the result files, unpadded: "0.5 K", "4 K", "32 M".
std::string size_label(double bytes);

}  // namespace tidewell
#endif

#endif
