// What a run settles before its first measurement, so that it never measures for minutes
// only to find that it cannot keep or save what it measured.
#pragma once

#include <string>

#include "memparm.h"
#include "report.h"
#include "run.h"

namespace tidewell {

// For every test the run's selector runs: nothing at any temporary data file name of the
// run (every repetition and process), nothing or a regular file at the result name (the
// curve's, for a run of -L), and the draft of the result created (temp_files::result_draft).
// The first name at which that fails, as a cannot_create failure with its reason; none when
// all is ready.
Failure prepare_files(const memparm &master, const Run &run);

// One line for each draft of a result (chart.m*.p*.max.PID.new) in the working directory
// whose process no longer exists, naming it and the command that removes it: a run killed
// outright leaves its draft, which never blocks a run and which no run removes, since it
// is not its own. Empty when there is none.
std::string stale_draft_notes();

// The processors this process may run on (its affinity mask); 0 when that is unknown.
int usable_processors();

// The warning for more processes than usable processors, whose figures then are not what
// they seem, one line for each kind of test the selector runs (bandwidth, loaded latency);
// empty when the processes fit.
std::string oversubscription_warning(int processes, int processors, int selector);

}  // namespace tidewell
