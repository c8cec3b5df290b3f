// The loaded-latency curve of a latency test (-L): the chase walks the largest working set
// once per level of load, while the loaders move memory at rates from none to flat out.
// Level 0 moves nothing; the top level is load sum flat out; the levels between pace each
// loader's chunks of load sum so that the loaders' bandwidths spread evenly over the range.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "memparm.h"
#include "run.h"

namespace tidewell::latency::curve {

// A level is a row of the chase's matrix (rows 1 to levels), so that a repetition's curve
// travels to the analysis in the temporary data file as every latency table does.
inline constexpr int largest_levels = 20;
static_assert(largest_levels < NROWS);

// A loader paces itself by chunks of load sum this long, walking on through its set: long
// against the counter's reads around it, short against the gap between two looks at the
// level, which a loader takes between chunks.
inline constexpr std::size_t chunk_bytes = std::size_t{64} << 10;

// The columns of a level's row in the chase's matrix.
inline constexpr int ns_column = 1;    // the chase's nanoseconds per load
inline constexpr int mbps_column = 2;  // the loaders' MB/s in total

// Prepares what the processes of later parallel sections share with the driver; false when
// no memory can be shared.
bool share();

// The driver, before each repetition: no level yet, no loader ready, nothing loaded.
void begin_repetition();

// The bytes of a cache line or stride that the chase's chain visits: the line for the
// random and paged chains, the largest stride that -s selects for the stride chain.
// `line_bytes` is the line the run believes; p gives -s.
std::size_t slot_bytes(int test, const memparm &p, int line_bytes);

// Process 0: once every loader is ready, the chase through its set of p.mxsize elements at
// `base`, at each level of load in turn.
void chase(const memparm &p, const Run &run, char *base);
// Every other process: measures its chunk at full speed, then loads its set of `bytes` at
// `a` at the level the chase sets until the chase is done.
void load(const memparm &p, const Run &run, double *a, std::size_t bytes);
// The ticks from the start of one chunk to the start of the next at `level` of 0 .. top,
// for a chunk that takes `full_ticks` flat out: chunk_bytes per period is level / top of the
// full rate. The top level runs flat out (0: no wait); level 0 loads nothing (infinite).
double chunk_period(double full_ticks, int level, int top);
// A loader that cannot load (no memory, not pinned) still counts as ready, so that the
// chase does not wait for it.
void stand_aside();
// Process 0, after its chase whether or not it ran: the loaders stop.
void end();

// Process 0 after the repetition's last barrier: rows 1 to levels of `results` hold each
// level's nanoseconds per load and the loaders' MB/s; all else is zero.
void fill_results(const memparm &p, const Run &run, results_matrix results);

// The driver, after each repetition: a console line per level.
void end_repetition(const memparm &master, const Run &run);

// The file's first note (what its lines hold) and, after the placement's, the notes of the
// loaders, the row the chase walked and its working set. Each line ends in '\n'.
std::string heading_note(int repetitions);
std::vector<std::string> closing_notes(const memparm &master, const Run &run);

}  // namespace tidewell::latency::curve
