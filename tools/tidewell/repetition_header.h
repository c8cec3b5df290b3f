// What the driver prints before each repetition starts its processes.
#pragma once

#include "memparm.h"
#include "run.h"

namespace tidewell {

// The test header of the master record's test in the run with `repetition`, then the
// process line.
void print_repetition_header(const memparm &master, const Run &run, int repetition);

}  // namespace tidewell
