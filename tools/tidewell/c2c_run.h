// The core-to-core latency test (-m 7): the hand-over of a cache line for every ordered pair
// of the first processors of the affinity mask, the best of the repetitions in each cell.
#pragma once

#include <string>
#include <vector>

#include "memparm.h"
#include "run.h"

namespace tidewell::c2c {

// Why a command line that selects the test cannot run it: -p above 1 (the pairs are its
// processes), or fewer than two processors in `cpus`. Empty when it can.
std::string refusal(const memparm &master, const std::vector<int> &cpus);

// The result file's lines for the processors `cpus` and the hand-over `ns` (row-major, from
// the row's processor to the column's), each cell the best of `repetitions`: the notes, the
// label with the processors, then a row for each processor.
std::string table(const std::vector<int> &cpus, const std::vector<double> &ns, int repetitions,
                  int samples, double tsc_mhz);

// Runs the test: prepares the result's draft, measures every repetition, writes the result
// beside its name and renames it into place. 0, or 1 after printing why.
int run(const Run &run);

}  // namespace tidewell::c2c
