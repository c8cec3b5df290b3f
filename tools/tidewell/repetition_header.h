// What the driver prints before each repetition starts its processes.
#pragma once

#include "memparm.h"

namespace tidewell {

// The test header of the master record's test with `repetition`, then the process line.
void print_repetition_header(const memparm &master, int repetition);

}  // namespace tidewell
