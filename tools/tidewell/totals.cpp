#include "totals.h"

#include <algorithm>

#include "shared_record.h"
#include "test_table.h"

namespace tidewell::totals {
namespace {

// Written by each process into its own slots, read by the driver once they have ended.
struct Record {
    std::uint64_t start[NROWS][NCOLS][max_calls][MAXPROC];
    std::uint64_t end[NROWS][NCOLS][max_calls][MAXPROC];
    std::int64_t bytes[NROWS][NCOLS][MAXPROC];
    int calls[NROWS][NCOLS][MAXPROC];
};

Record own{};
Record *record = &own;
results_matrix best_totals{};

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

void note_cell(int cid, int row, int column, const Span *spans, int calls, std::int64_t bytes) {
    if (cid < 0 || cid >= MAXPROC || row < 0 || row >= NROWS || column < 0 || column >= NCOLS) {
        return;
    }
    const int kept = std::clamp(calls, 0, max_calls);
    for (int k = 0; k < kept; ++k) {
        record->start[row][column][k][cid] = spans[k].start;
        record->end[row][column][k][cid] = spans[k].end;
    }
    record->bytes[row][column][cid] = bytes;
    record->calls[row][column][cid] = kept;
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
            const int *calls = record->calls[row][column];
            const int common = n == 0 ? 0 : *std::min_element(calls, calls + n);
            std::int64_t bytes[MAXPROC];
            std::fill(bytes, bytes + n, 0);
            std::copy(record->bytes[row][column], record->bytes[row][column] + n, bytes);
            for (int k = 0; k < common; ++k) {
                const double total = cell_total(record->start[row][column][k],
                                                record->end[row][column][k], bytes, n, tic);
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
