// Where the processes of a run and their working sets are placed, for every test: the pages
// a working set is mapped on (-H) and the processor each process is pinned to (-B), what
// the kernel really gave, and the note lines that say so in the result files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "memparm.h"
#include "report.h"
#include "run.h"

namespace tidewell::placement {

// Prepares what the processes of later parallel sections share with the driver. The driver
// calls it once before the first repetition. False when no memory can be shared.
bool share();

// The driver, before each repetition: the processes' page facts start afresh.
void begin_repetition();

// In each process of a repetition, first of all: pins it when asked. A failure names the
// processor and the reason; the process then measures nothing but meets every barrier.
Failure pin_process(const Run &run, int cid);

// Records what pages the kernel gave a touched working set of the process (smaps), for the
// notes and for the word on refused huge pages.
void note_pages(int cid, const void *data, std::size_t bytes);

// The driver, after each repetition of a test: gives itself the whole mask again and takes
// the processes' pages into the test's facts. The first time in a run (`refusal_said` still
// false) that huge pages were asked for and none came, it says so and sets the flag.
void end_repetition(const memparm &master, const Run &run, TestFacts &facts, bool &refusal_said);

// Whether the result files of every test carry the placement's notes, as a latency file
// always does: only when the huge-page or pinning option was given.
bool noted(const Run &run);

// The note lines of the master record's test: the pages its working sets were on and the
// processor of each process. Each line ends in '\n'.
std::vector<std::string> notes(const memparm &master, const Run &run, const TestFacts &facts);

}  // namespace tidewell::placement
