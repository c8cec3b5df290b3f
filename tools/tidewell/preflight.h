// What a run settles before its first measurement, so that it never measures for minutes
// only to find that it cannot keep or save what it measured.
#pragma once

#include <string>

#include "memparm.h"
#include "report.h"

namespace tidewell {

// For every test the selector runs: nothing at any temporary data file name of the run
// (every repetition and process), nothing or a regular file at the result name, and the
// draft of the result created (temp_files::result_draft). The first name at which that
// fails, as a cannot_create failure; none when all is ready.
Failure prepare_files(const memparm &master, int selector);

// The processors this process may run on (its affinity mask); 0 when that is unknown.
int usable_processors();

// The warning for more processes than usable processors, whose figures then are not what
// they seem; empty when the processes fit.
std::string oversubscription_warning(int processes, int processors);

}  // namespace tidewell
