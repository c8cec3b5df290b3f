#include "totals.h"

#include <algorithm>

#include "parallel.h"
#include "shared_record.h"
#include "sweep.h"
#include "test_table.h"
#include "tsc.h"

namespace tidewell::totals {
namespace {

// Written by each process into its own slots, read by the driver once they have ended; the
// first process writes the start of the next window before the barrier that the others
// read it after.
struct Record {
    std::uint64_t window_start;
    std::uint64_t start[NROWS][NCOLS][windows_per_cell][MAXPROC];
    std::uint64_t end[NROWS][NCOLS][windows_per_cell][MAXPROC];
    std::int64_t bytes[NROWS][NCOLS][windows_per_cell][MAXPROC];
    int windows[NROWS][NCOLS][MAXPROC];
};

Record own{};
Record *record = &own;
results_matrix best_totals{};

// One window: wait for its start, then calls until its end has passed. The wait is bounded
// by `longest_wait`, should this processor's counter lag behind the first process's. A call
// of a part of the set starts at `offset`, where the last one stopped, in this window or the
// one before: the walk goes on through the whole set as a pass does, and never comes back to
// the parts just read, which a cache the whole set does not fit in would still hold.
Window run_window(const CellKernel &cell, const WindowCall &call, std::uint64_t start,
                  std::uint64_t stop, std::uint64_t longest_wait, int &offset) {
    const std::uint64_t waited_enough = read_tsc() + longest_wait;
    for (std::uint64_t now = read_tsc(); now < start && now < waited_enough; now = read_tsc()) {
        spin_pause();
    }
    Window w;
    w.start = read_tsc_ordered();
    const std::int64_t bytes = bytes_moved(call.elements, cell.stride, call.iters);
    do {
        cell.kernel(cell.a + offset, cell.b + offset, cell.stride, call.elements, call.iters);
        w.bytes += bytes;
        offset += call.elements;
        if (offset > cell.size - call.elements) {
            offset = 0;
        }
        w.end = read_tsc_ordered();
    } while (w.end < stop);
    return w;
}

}  // namespace

bool written(int mode, int nproc) {
    return gives(mode, Result::bandwidth) && nproc >= 2;
}

bool share() {
    if (record != &own) {
        return true;
    }
    return share_record(record, own);
}

void begin_test() {
    *record = Record{};
    for (auto &row : best_totals) {
        std::fill(std::begin(row), std::end(row), 0.0);
    }
}

WindowCall window_call(int size, int stride, int iters, std::int64_t ticks, double ticks_per_us) {
    const double longest = call_microseconds * ticks_per_us;
    if (size < stride || stride < 1 || iters < 1 || !(longest > 0) ||
        static_cast<double>(ticks) <= longest) {
        return {size, iters};
    }
    const double pass = static_cast<double>(ticks) / iters;
    if (pass <= longest) {
        return {size, std::max(1, static_cast<int>(longest / pass))};
    }
    const int strides = size / stride;
    return {std::max(1, static_cast<int>(strides * (longest / pass))) * stride, 1};
}

void time_windows(int cid, int row, int column, const CellKernel &cell) {
    const WindowCall call = cell.kernel == nullptr
                                ? WindowCall{}
                                : window_call(cell.size, cell.stride, cell.iters, cell.ticks, tic);
    const auto lead_ticks = static_cast<std::uint64_t>(lead_microseconds * tic);
    const auto window_ticks = static_cast<std::uint64_t>(window_microseconds * tic);
    Window windows[windows_per_cell];
    int kept = 0;
    int offset = 0;
    for (int w = 0; w < windows_per_cell; ++w) {
        barrier();
        if (cid == 0) {
            record->window_start = read_tsc() + lead_ticks;
        }
        barrier();
        if (cell.kernel != nullptr && call.elements > 0) {
            const std::uint64_t start = record->window_start;
            windows[kept++] =
                run_window(cell, call, start, start + window_ticks, 2 * lead_ticks, offset);
        }
    }
    note_cell(cid, row, column, windows, kept);
}

void note_cell(int cid, int row, int column, const Window *windows, int count) {
    if (cid < 0 || cid >= MAXPROC || row < 0 || row >= NROWS || column < 0 || column >= NCOLS) {
        return;
    }
    const int kept = std::clamp(count, 0, windows_per_cell);
    for (int w = 0; w < kept; ++w) {
        record->start[row][column][w][cid] = windows[w].start;
        record->end[row][column][w][cid] = windows[w].end;
        record->bytes[row][column][w][cid] = windows[w].bytes;
    }
    record->windows[row][column][cid] = kept;
}

double cell_total(const std::uint64_t *starts, const std::uint64_t *ends, const std::int64_t *bytes,
                  int nproc, double ticks_per_us) {
    if (nproc < 1 || !(ticks_per_us > 0)) {
        return 0;
    }
    std::uint64_t first = starts[0];
    std::uint64_t last = ends[0];
    double sum = 0;
    for (int q = 0; q < nproc; ++q) {
        // A process that timed nothing (no working set) leaves its slot empty.
        if (bytes[q] <= 0 || ends[q] <= starts[q]) {
            return 0;
        }
        first = std::min(first, starts[q]);
        last = std::max(last, ends[q]);
        sum += static_cast<double>(bytes[q]);
    }
    return sum / (static_cast<double>(last - first) / ticks_per_us);
}

void end_repetition(int nproc) {
    const int n = std::clamp(nproc, 0, static_cast<int>(MAXPROC));
    for (int row = 1; row < NROWS; ++row) {
        for (int column = 1; column < NCOLS; ++column) {
            const int *windows = record->windows[row][column];
            const int common = n == 0 ? 0 : *std::min_element(windows, windows + n);
            for (int w = 0; w < common; ++w) {
                const double total =
                    cell_total(record->start[row][column][w], record->end[row][column][w],
                               record->bytes[row][column][w], n, tic);
                best_totals[row][column] = std::max(best_totals[row][column], total);
            }
        }
    }
    *record = Record{};
}

const results_matrix &best() {
    return best_totals;
}

}  // namespace tidewell::totals
