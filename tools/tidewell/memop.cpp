// The measurement sweep: every process of a repetition runs it with its own record,
// arrays, matrix and file; the barriers line the processes up cell by cell.
#include "memop.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "bandwidth_tests.h"
#include "chartfiles.h"
#include "footprint.h"
#include "latency_run.h"
#include "parallel.h"
#include "placement_run.h"
#include "report.h"
#include "sweep.h"
#include "tempfiles.h"
#include "totals.h"
#include "tsc.h"

namespace {

// The tick count of one cell, chosen by optsel: 0 the fastest variant, 1 the nominal
// cost alone, 2 the smaller of both, anything else variant 1. The kernel whose call was
// fastest, and its ticks, go to `fastest` for the total of all processes (totals.h).
std::int64_t cell_ticks(const memparm &p, double *a, double *b, int stride, int size, int iters,
                        tidewell::totals::CellKernel &fastest) {
    const tidewell::BandwidthKernels &test = tidewell::bandwidth_kernels[p.mode];
    fastest = {nullptr, a, b, stride, size, iters, INT64_MAX};
    const auto timed = [&](tidewell::Kernel kernel) {
        const std::int64_t ticks = kernel(a, b, stride, size, iters);
        if (ticks < fastest.ticks) {
            fastest.kernel = kernel;
            fastest.ticks = ticks;
        }
        return ticks;
    };
    if (p.optsel == 1) {
        return timed(test.nominal);
    }
    std::int64_t ticks[4];
    for (int v = 0; v < 4; ++v) {
        ticks[v] = timed(test.measured[v]);
    }
    if (p.optsel != 0 && p.optsel != 2) {
        return ticks[0];
    }
    std::int64_t best = *std::min_element(ticks, ticks + 4);
    if (p.optsel == 2) {
        best = std::min(best, timed(test.nominal));
    }
    return best;
}

// Bytes per microsecond. The kernels' 4 ticks of overhead come off first, in integers;
// exactly 4 gives infinity and fewer a negative rate, stored as they come.
double bandwidth(std::int64_t bytes, std::int64_t ticks) {
    const std::int64_t net = ticks - 4;
    return static_cast<double>(bytes) / (static_cast<double>(net) / tic);
}

// Without arrays (a failed allocation) the sweep measures nothing but still meets every
// barrier, so that the other processes are not left waiting for this one.
void sweep(const memparm &p, double *a, double *b, results_matrix results) {
    const int strides = tidewell::stride_count(p);
    const int sizes = tidewell::size_count(p);
    const bool totals = tidewell::totals::written(p.mode, p.nProc);
    tidewell::fill_labels(results, p);
    for (int j = 1; j <= strides; ++j) {
        const int stride = strdr[j - 1];
        // Twice in a row for a tight start: a process that waited long at a barrier
        // sleeps in the runtime's futex and wakes at the scheduler's pace once it opens,
        // so the processes leave one barrier spread out. Met again at once, all arrive
        // awake and leave the second within a short spin of each other. (The runtime's
        // barrier reverses its sense, so one would do for correctness alone.)
        barrier();
        barrier();
        for (int i = 1; i <= sizes; ++i) {
            const int size = static_cast<int>(tidewell::size_of_row(p, i));
            barrier();
            if (a == nullptr) {
                barrier();
                if (totals) {
                    tidewell::totals::time_windows(p.cid, i, j, {});
                }
                continue;
            }
            const int iters = tidewell::iterations_for(size, p.mxiters);
            // Bring the whole working set of both arrays into the state the kernels
            // find it in, right before they are timed.
            for (int k = 0; k < size; ++k) {
                a[k] += 1.0;
                b[k] += 1.0;
            }
            barrier();
            tidewell::totals::CellKernel fastest;
            const std::int64_t ticks = cell_ticks(p, a, b, stride, size, iters, fastest);
            results[i][j] = bandwidth(tidewell::bytes_moved(size, stride, iters), ticks);
            if (totals) {
                tidewell::totals::time_windows(p.cid, i, j, fastest);
            }
        }
    }
}

tidewell::Failure write_temp_file(const memparm &p, results_matrix results) {
    using Kind = tidewell::Failure::Kind;
    // Staggered so that the processes do not all write at the same moment.
    if (p.cid != 0) {
        usleep(static_cast<useconds_t>(p.cid) * 10000);
    }
    std::FILE *file = tidewell::temp_files::create(p);
    if (file == nullptr) {
        const std::string name = tidewell::temp_file_name(p.mode, p.nProc, p.rep, p.cid);
        // Taken, the name may hold another run's file or something planted there.
        return tidewell::failure(Kind::cannot_create, name,
                                 errno == EEXIST ? tidewell::taken(name) : errno);
    }
    const std::size_t written = std::fwrite(results, sizeof(double), tidewell::matrix_cells, file);
    // The buffered bytes reach the file only at fclose, so a full disk shows there.
    if ((std::fclose(file) != 0) | (written < tidewell::matrix_cells)) {
        tidewell::temp_files::note_lost_data(p.mode);
        return tidewell::failure(Kind::short_write);
    }
    return {};
}

}  // namespace

namespace tidewell {

Failure measure(const memparm &p, const Run &run) {
    if (find_test(p.mode) == nullptr) {
        return failure(Failure::Kind::no_such_test, {}, p.mode);
    }
    results_matrix results{};
    if (gives(p.mode, Result::latency)) {
        const Failure chased = latency::measure(p, run, results);
        if (chased.stops() || p.cid != 0) {
            return chased;
        }
        return write_temp_file(p, results);
    }
    const Failure pinned = placement::pin_process(run, p.cid);
    const std::int64_t elements = std::max(p.mxsize, 0);
    const BandwidthArrays arrays(elements, run.huge_pages);
    double *a = arrays.a();
    double *b = arrays.b();
    if (a == nullptr || pinned.stops()) {
        sweep(p, nullptr, nullptr, results);
        return pinned.stops()
                   ? pinned
                   : failure(Failure::Kind::no_memory, {}, static_cast<long long>(arrays.a_bytes()),
                             static_cast<long long>(arrays.b_bytes()));
    }
    std::fill(a, a + elements, 1.0);
    std::fill(b, b + elements, 1.0);
    // What the kernel gave goes into the notes, which a bandwidth table has only with -H or -B.
    if (placement::noted(run)) {
        placement::note_pages(p.cid, a, arrays.a_bytes());
        placement::note_pages(p.cid, b, arrays.b_bytes());
    }
    sweep(p, a, b, results);
    return write_temp_file(p, results);
}

}  // namespace tidewell

extern "C" int memop(struct memparm *p) {
    return tidewell::report(tidewell::measure(*p, tidewell::plain_run()));
}
