// What N processes get together: each process notes, per cell, when each of its timed kernel
// calls started and ended on the time-stamp counter and how many bytes a call moves; after
// every repetition the driver sums, call by call, the bytes of all processes over the common
// interval from the earliest start to the latest end, takes the cell's best call, and keeps
// the largest such total of each cell over the repetitions.
#pragma once

#include <cstdint>
#include <string>

#include "memparm.h"

namespace tidewell::totals {

// Whether a run of `nproc` processes of test `mode` writes a table of totals: a bandwidth
// test in two processes or more.
bool written(int mode, int nproc);

// Moves the record into memory that the processes of later parallel sections share; the
// driver calls it once before the first repetition. False when no memory can be shared.
bool share();

// The driver, before the first repetition of a test: no total yet.
void begin_test();

// The kernel calls of one cell: the variants, and the nominal-cost kernel.
inline constexpr int max_calls = 5;

// One kernel call on the time-stamp counter.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A process's timed kernel calls of cell (row, column), in the order it made them (at most
// max_calls are kept), each of which moved `bytes`.
void note_cell(int cid, int row, int column, const Span *spans, int calls, std::int64_t bytes);

// The bytes of the processes 0 .. nproc - 1 of one cell in MB/s over the interval from
// the earliest start to the latest end, at `ticks_per_us`; 0 when any process noted
// nothing or the interval is empty.
double cell_total(const std::uint64_t *starts, const std::uint64_t *ends, const std::int64_t *bytes,
                  int nproc, double ticks_per_us);

// The driver, after each repetition: the repetition's total of every cell, that of its best
// call (the calls that every process made, one after the other); each cell keeps the largest
// of the repetitions.
void end_repetition(int nproc);

// The best totals of the test's cells so far, in the layout of a result matrix (labels
// not filled).
const results_matrix &best();

}  // namespace tidewell::totals
