// What N processes get together. After the calls that give a cell its maxima, every process
// runs timed windows of the cell: the first process names a moment on the time-stamp counter
// (which every processor shares) a little ahead, every process waits for it, calls its
// fastest kernel of the cell again and again until the window has passed, and notes when it
// started, when it ended and the bytes it moved. After every repetition the driver sums the
// bytes of all processes of a window over the interval from the earliest start to the latest
// end, takes the cell's best window, and keeps the largest such total of each cell over the
// repetitions.
#pragma once

#include <cstdint>
#include <string>

#include "bandwidth_tests.h"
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

// The timed windows of each cell. A window is long against one kernel call (at most
// call_microseconds: a process whose last call runs past the window's end stretches the
// common interval by no more than that) and short against the timer's tick of 4 ms, so
// that one of the cell's windows is likely to run without an interrupt.
inline constexpr int windows_per_cell = 3;
inline constexpr double window_microseconds = 1000;
inline constexpr double call_microseconds = 20;
// How far ahead of the first process the window starts: the others leave the barrier that
// follows within a short spin of it.
inline constexpr double lead_microseconds = 50;

// One process's window on the time-stamp counter and the bytes it moved in it.
struct Window {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::int64_t bytes = 0;
};

// The kernel that a process runs in a cell's windows: the one of its calls that was fastest
// (`ticks` for `iters` passes over `size` elements at `stride`). nullptr in a process
// without arrays, which only meets the windows' barriers.
struct CellKernel {
    Kernel kernel = nullptr;
    double *a = nullptr;
    double *b = nullptr;
    int stride = 1;
    int size = 0;
    int iters = 0;
    std::int64_t ticks = 0;
};

// How the windows call the kernel: `elements` of the set at a time, starting where the last
// call stopped, `iters` passes each. A call of the cell's own that lasts at most
// call_microseconds is kept; a longer one gives way to fewer passes, and where one pass is
// longer, to a part of the set (a whole number of strides), walked on call by call.
struct WindowCall {
    int elements = 0;
    int iters = 0;
};
WindowCall window_call(int size, int stride, int iters, std::int64_t ticks, double ticks_per_us);

// Process `cid`'s part of the windows of cell (row, column): every process of the section
// calls it, with or without a kernel, and meets the same barriers.
void time_windows(int cid, int row, int column, const CellKernel &cell);

// A process's windows of cell (row, column) (at most windows_per_cell are kept).
void note_cell(int cid, int row, int column, const Window *windows, int count);

// The bytes of the processes 0 .. nproc - 1 of one window in MB/s over the interval from
// the earliest start to the latest end, at `ticks_per_us`; 0 when any process moved nothing
// or the interval is empty.
double cell_total(const std::uint64_t *starts, const std::uint64_t *ends, const std::int64_t *bytes,
                  int nproc, double ticks_per_us);

// The driver, after each repetition: the repetition's total of every cell, that of its best
// window (the windows that every process ran); each cell keeps the largest of the
// repetitions.
void end_repetition(int nproc);

// The best totals of the test's cells so far, in the layout of a result matrix (labels
// not filled).
const results_matrix &best();

}  // namespace tidewell::totals
