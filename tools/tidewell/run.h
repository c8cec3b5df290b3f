// One run of the tool as a whole: what its command line asked beyond the master record and
// the globals, and the facts of the machine it settles once, before the first test. The
// option parser makes it, main settles it and passes it down to every part that needs it;
// nothing of it changes while the tests run.
#pragma once

#include <optional>
#include <vector>

namespace tidewell {

struct Run {
    int selector = 0;         // the test selector (-m)
    bool huge_pages = false;  // -H: working sets on transparent huge pages
    bool pinning = false;     // -B: process k on the k-th processor of the mask
    // -S; settled, a fresh one where none was given. The cycles of every test, repetition
    // and working set follow from it.
    std::optional<unsigned long long> seed;
    // -L: the levels of load of a latency test's loaded-latency curve, as given (refused
    // unless 2 to latency::curve::largest_levels); none for the sweep over working sets.
    std::optional<int> curve_levels;
    int line_bytes = 0;     // the cache line that the random and paged chains visit
    std::vector<int> mask;  // the processors of the affinity mask the run started with
};

// The run completed with what the machine says: a fresh seed where none was given, the line
// the tool believes, the affinity mask.
Run settle(Run run);

// The run of the sweep's and the analysis' C entry points, which get no run passed: the
// command line's defaults, settled once.
const Run &plain_run();

// The bytes of a cache line as the tool believes them: the platform's, or the usual 64
// where that is no power of two from 8 to 4096.
int believed_line_bytes();

// What the driver gathers over the repetitions of one test, for the notes of its result.
struct TestFacts {
    double set_bytes = 0;        // working-set bytes the processes mapped
    double huge_bytes = 0;       // of them on huge pages, as smaps says
    double loaded_rate_sum = 0;  // the loaders' MB/s, summed over the repetitions
    int loaded_repetitions = 0;
    bool totals = false;  // the repetitions noted the totals of the processes (totals.h)
};

}  // namespace tidewell
