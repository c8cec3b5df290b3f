// The latency tests (-m 4, 5, 6) inside tidewell's run, and what every test shares with
// them: the huge-page and pinning options, the facts the processes of a repetition leave
// for the driver (pages, loaders' bandwidth), and the note lines of the result files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memparm.h"
#include "report.h"

namespace tidewell::latency {

// The options that apply to every test, bandwidth included (set by the command line).
extern bool huge_pages;  // working sets on transparent huge pages
extern bool pinning;     // process k on the k-th processor of the run's affinity mask

// Seeds stay below 2^53, so that any reader of a result's notes may hold one as a double.
inline constexpr unsigned long long largest_seed = (1ULL << 53) - 1;

// A chase's sample lasts about this long per base iteration (-i).
inline constexpr int sample_microseconds_per_iteration = 64;
// Beyond this count a sample would hold many timer ticks, and a cell of 32 of them would
// take minutes.
inline constexpr int largest_iterations = 1024;

// Prepares what the processes of later parallel sections share with the driver, and the
// run's facts: its seed (`seed` when given, -S, else a fresh one), its affinity mask, the
// line size. The driver calls it once before the first repetition. False when no memory
// can be shared.
bool share(std::optional<unsigned long long> seed);

// The run's seed: the cycles of every test, repetition and working set follow from it.
unsigned long long run_seed();
// The bytes of a cache line that the random and paged chains visit.
int line_bytes();

// The chain that the test of `p` walks through a working set of `bytes` at `base`, with
// slots `slot` bytes apart, in repetition p.rep of this run: built in place from the run's
// seed, the test and the repetition. Its first slot, or nullptr when none fits.
const void *chain_for(const memparm &p, char *base, std::size_t bytes, std::size_t slot);

// Row 0 (strides in elements) and column 0 (sizes in bytes) of a latency matrix.
void fill_labels(results_matrix m, const memparm &p);

// The driver, before each repetition: the shared facts start afresh.
void begin_repetition();

// The loaders' working set: far beyond the last-level cache.
std::size_t loader_bytes();
// The bytes of the working set of process `cid` of a latency test whose largest set has
// `elements` elements: the chase's (process 0) or a loader's.
std::size_t set_bytes(std::int64_t elements, int cid);

// In each process of a repetition, first of all: pins it when asked. A failure names the
// processor and the reason; the process then measures nothing but meets every barrier.
Failure pin_process(int cid);

// Records what pages the kernel gave a touched working set of the process (smaps), for the
// notes and for the word on refused huge pages.
void note_pages(int cid, const void *data, std::size_t bytes);

// One process's part of a latency repetition: process 0 chases and fills `results` with
// nanoseconds per load; every other process loads memory with the load-sum kernel until the
// chase is done. Two barriers in every process, whatever fails.
Failure measure(const memparm &p, results_matrix results);

// The driver, after each repetition of a test: takes the processes' facts into the test's
// notes and prints what the console shows of them (the loaders' bandwidth, the refused
// huge pages once a run).
void end_repetition(const memparm &master);

// The note lines that head the result file of the test: every latency file, and a bandwidth
// file only when the huge-page or pinning option was given. Each line ends in '\n'.
std::vector<std::string> notes(const memparm &master, int values_per_cell);

}  // namespace tidewell::latency
