// The latency tests inside tidewell's run: the chase and its loaders, the facts the
// processes of a repetition leave for the driver (the loaders' bandwidth), and the note
// lines of the latency result files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memparm.h"
#include "report.h"
#include "run.h"

namespace tidewell::latency {

// Seeds stay below 2^53, so that any reader of a result's notes may hold one as a double.
inline constexpr unsigned long long largest_seed = (1ULL << 53) - 1;

// A chase's sample lasts about this long per base iteration (-i).
inline constexpr int sample_microseconds_per_iteration = 64;
// Beyond this count a sample would hold many timer ticks, and a cell of 32 of them would
// take minutes.
inline constexpr int largest_iterations = 1024;

// Prepares what the processes of later parallel sections share with the driver. The driver
// calls it once before the first repetition. False when no memory can be shared.
bool share();

// The chain that the test of `p` walks through a working set of `bytes` at `base`, with
// slots `slot` bytes apart, in repetition p.rep of this run: built in place from the run's
// seed, the test and the repetition. Its first slot, or nullptr when none fits.
const void *chain_for(const memparm &p, const Run &run, char *base, std::size_t bytes,
                      std::size_t slot);

// The best of a cell's short timed walks from `start` through a chain of `lap` slots, in
// nanoseconds per load, after one untimed lap (or the first part of a long one) and the
// walks that size the samples. `timing` is told true just before the first sample and
// false just after the last.
double walk_cell(const memparm &p, const void *start, std::size_t lap,
                 const std::function<void(bool)> &timing);

// Row 0 (strides in elements) and column 0 (sizes in bytes) of a latency matrix.
void fill_labels(results_matrix m, const memparm &p, const Run &run);

// The driver, before each repetition: the shared facts start afresh.
void begin_repetition();

// The loaders' working set: far beyond the last-level cache.
std::size_t loader_bytes();
// The bytes of the working set of process `cid` of a latency test whose largest set has
// `elements` elements: the chase's (process 0) or a loader's.
std::size_t set_bytes(std::int64_t elements, int cid);

// One process's part of a latency repetition: process 0 chases and fills `results` with
// nanoseconds per load; every other process loads memory with the load-sum kernel until the
// chase is done. Two barriers in every process, whatever fails.
Failure measure(const memparm &p, const Run &run, results_matrix results);

// The driver, after each repetition of a test: takes the loaders' bandwidth into the test's
// notes and prints it.
// A curve's repetition (-L) prints a line per level instead.
void end_repetition(const memparm &master, const Run &run, TestFacts &facts);

// The note lines that head a latency result file: what its cells are and the run's seed;
// none for a test of another kind. Each line ends in '\n'.
std::vector<std::string> notes(const memparm &master, const Run &run, int values_per_cell);
// The notes that follow the placement's in a latency file: the loaders and their bandwidth
// (in a loaded run), then the line the chains were timed by; none for a test of another kind.
std::vector<std::string> closing_notes(const memparm &master, const Run &run,
                                       const TestFacts &facts);

}  // namespace tidewell::latency
