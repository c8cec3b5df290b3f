#include "curve.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "analysis.h"
#include "chain.h"
#include "copy_kernels.h"
#include "latency_run.h"
#include "shared_record.h"
#include "sweep.h"
#include "test_table.h"
#include "tsc.h"

namespace tidewell::latency::curve {

namespace {

// The level word before the chase is ready, while the loaders measure their chunk, and
// once the chase is done.
constexpr int no_level = -1;
constexpr int calibrating = -2;
constexpr int chase_done = -3;

// A loader measures its chunk at full speed, beside the other loaders doing the same, once
// the chase has built its chain and waits: the pace of every level between none and flat
// out follows from it. First a warm-up flat out (a processor that waited runs slower for a
// while, on a guest of a busy host most of all), then windows of a few milliseconds, each
// giving the mean time of its chunks; the median window is the chunk's time, so that a
// window with an interrupt or another tenant's burst in it does not set the pace.
constexpr double warm_up_microseconds = 5000;
constexpr double window_microseconds = 2500;
constexpr int calibration_windows = 9;
// How long the chase waits at most for the loaders to take up a new level: a loader that
// gets no processor for that long (more processes than processors) is not waited for.
constexpr double longest_take_up_microseconds = 20000;

struct Shared {
    std::atomic<int> level;   // set by the chase; each loader reads it between chunks
    std::atomic<int> window;  // the level whose samples the chase is taking, else no_level
    std::atomic<int> ready;   // loaders that have measured their chunk or stand aside
    // The level each loader has taken up: seen and, above level 0, loaded a chunk at.
    std::atomic<int> taken_up[MAXPROC];
    double ns[largest_levels];
    // A loader's whole chunks and their ticks, delays included, while the chase timed a
    // level: each loader writes its own row.
    double bytes[MAXPROC][largest_levels];
    double ticks[MAXPROC][largest_levels];
};

Shared own;
Shared *shared = &own;

int levels_of(const Run &run) {
    return run.curve_levels.value_or(0);
}

// The loaders' MB/s in total at a level: each loader's bytes over its own ticks.
double level_rate(int nproc, int level) {
    double rate = 0;
    for (int q = 1; q < nproc && q < MAXPROC; ++q) {
        if (shared->ticks[q][level] > 0) {
            rate += shared->bytes[q][level] / (shared->ticks[q][level] / tic);
        }
    }
    return rate;
}

}  // namespace

bool share() {
    return share_record(shared);
}

void begin_repetition() {
    shared->level.store(no_level);
    shared->window.store(no_level);
    shared->ready.store(0);
    for (std::atomic<int> &t : shared->taken_up) {
        t.store(no_level);
    }
    std::memset(static_cast<void *>(shared->ns), 0, sizeof shared->ns);
    std::memset(static_cast<void *>(shared->bytes), 0, sizeof shared->bytes);
    std::memset(static_cast<void *>(shared->ticks), 0, sizeof shared->ticks);
}

std::size_t slot_bytes(int test, const memparm &p, int line_bytes) {
    if (tests[test].rows == Rows::line) {
        return static_cast<std::size_t>(line_bytes);
    }
    return static_cast<std::size_t>(strdr[stride_count(p) - 1]) * 8;
}

namespace {

// Waits until every loader has taken up `level`, yielding the processor meanwhile (a loader
// may share it), at most longest_take_up.
void await_loaders(int nproc, int level) {
    const std::uint64_t give_up =
        read_tsc() + static_cast<std::uint64_t>(longest_take_up_microseconds * tic);
    const auto all_there = [&] {
        for (int q = 1; q < nproc && q < MAXPROC; ++q) {
            if (shared->taken_up[q].load(std::memory_order_acquire) != level) {
                return false;
            }
        }
        return true;
    };
    while (!all_there() && read_tsc() < give_up) {
        sched_yield();
    }
}

}  // namespace

void chase(const memparm &p, const Run &run, char *base) {
    const auto bytes = static_cast<std::size_t>(p.mxsize) * 8;
    const std::size_t slot = slot_bytes(p.mode, p, run.line_bytes);
    const std::size_t lap = chain_length(bytes, slot);
    // Built once: every level walks the same cycle.
    const void *start = lap == 0 ? nullptr : chain_for(p, run, base, bytes, slot);
    shared->level.store(calibrating, std::memory_order_release);
    while (shared->ready.load(std::memory_order_acquire) < p.nProc - 1) {
        spin_pause();
    }
    for (int level = 0; level < levels_of(run); ++level) {
        // The samples start once every loader has taken up the new level (or, should one
        // not get a processor, after longest_take_up), and after the walk's untimed lap.
        shared->level.store(level, std::memory_order_release);
        await_loaders(p.nProc, level);
        shared->ns[level] = lap == 0 ? 0 : walk_cell(p, start, lap, [level](bool timing) {
            shared->window.store(timing ? level : no_level, std::memory_order_release);
        });
    }
}

void load(const memparm &p, const Run &run, double *a, std::size_t bytes) {
    constexpr int chunk_elements = static_cast<int>(chunk_bytes / sizeof(double));
    const std::size_t chunks = bytes / chunk_bytes;
    std::size_t at = 0;
    const auto one_chunk = [&] {
        cpy_ls8(a + at * chunk_elements, 1, chunk_elements, 1);
        at = at + 1 == chunks ? 0 : at + 1;
    };
    // Calibrated once the chase waits, so that its building of the chain does not count.
    int level = shared->level.load(std::memory_order_acquire);
    while (level == no_level) {
        spin_pause();
        level = shared->level.load(std::memory_order_acquire);
    }
    if (level == chase_done) {
        return;
    }
    // The mean ticks of a chunk over a span of at least `microseconds`.
    const auto chunk_ticks = [&](double microseconds) {
        const std::uint64_t begin = read_tsc_ordered();
        std::uint64_t now = begin;
        long chunks_run = 0;
        while (static_cast<double>(now - begin) < microseconds * tic || chunks_run == 0) {
            one_chunk();
            ++chunks_run;
            now = read_tsc_ordered();
        }
        return static_cast<double>(now - begin) / static_cast<double>(chunks_run);
    };
    chunk_ticks(warm_up_microseconds);
    double windows[calibration_windows];
    for (double &w : windows) {
        w = chunk_ticks(window_microseconds);
    }
    std::nth_element(windows, windows + calibration_windows / 2, windows + calibration_windows);
    const double full = windows[calibration_windows / 2];
    shared->ready.fetch_add(1, std::memory_order_acq_rel);

    const int top = levels_of(run) - 1;
    for (;;) {
        level = shared->level.load(std::memory_order_acquire);
        if (level == chase_done) {
            break;
        }
        // Before the first level and at level 0 the loader touches nothing but the words.
        if (level < 1) {
            shared->taken_up[p.cid].store(level, std::memory_order_release);
            spin_pause();
            continue;
        }
        const double period = chunk_period(full, level, top);
        const std::uint64_t start = read_tsc_ordered();
        one_chunk();
        std::uint64_t end = read_tsc_ordered();
        // No pause hint in this wait: a guest's run of pauses may make the host take the
        // processor away (it looks like a lock's spin), stretching the delay. The ordered
        // read of the counter paces the loop enough.
        while (static_cast<double>(end - start) < period) {
            end = read_tsc_ordered();
        }
        shared->taken_up[p.cid].store(level, std::memory_order_release);
        if (shared->window.load(std::memory_order_acquire) == level) {
            shared->bytes[p.cid][level] += static_cast<double>(chunk_bytes);
            shared->ticks[p.cid][level] += static_cast<double>(end - start);
        }
    }
}

double chunk_period(double full_ticks, int level, int top) {
    if (level < 1 || top < 1) {
        return INFINITY;
    }
    return level >= top ? 0 : full_ticks * top / level;
}

void stand_aside() {
    shared->ready.fetch_add(1, std::memory_order_acq_rel);
}

void end() {
    shared->level.store(chase_done, std::memory_order_release);
}

void fill_results(const memparm &p, const Run &run, results_matrix results) {
    std::memset(static_cast<void *>(results), 0, sizeof(results_matrix));
    for (int level = 0; level < levels_of(run); ++level) {
        results[level + 1][0] = level;
        results[level + 1][ns_column] = shared->ns[level];
        results[level + 1][mbps_column] = level_rate(p.nProc, level);
    }
}

void end_repetition(const memparm &master, const Run &run) {
    for (int level = 0; level < levels_of(run); ++level) {
        std::printf(
            "                  Level %d: %.2f MB/s of load sum in total, %.2f ns per load\n", level,
            level_rate(master.nProc, level), shared->ns[level]);
    }
}

std::string heading_note(int repetitions) {
    if (repetitions == 1) {
        return "# tidewell loaded latency: per level, the loaders' MB/s in total and the chase's "
               "nanoseconds per load, one value each\n";
    }
    char text[240];
    std::snprintf(text, sizeof text,
                  "# tidewell loaded latency: per level, the loaders' MB/s in total, the mean of "
                  "%d repetitions, and the chase's nanoseconds per load, the smallest of %d "
                  "values\n",
                  repetitions, repetitions);
    return text;
}

std::vector<std::string> closing_notes(const memparm &master, const Run &run) {
    std::vector<std::string> lines;
    char text[240];
    std::snprintf(text, sizeof text,
                  "# loaders %d, load sum over %zu MiB each in chunks of %zu KiB, at %d levels "
                  "from none to flat out, beside the one chase\n",
                  master.nProc - 1, loader_bytes() >> 20, chunk_bytes >> 10, levels_of(run));
    lines.emplace_back(text);
    std::snprintf(text, sizeof text, line_note, static_cast<long>(run.line_bytes));
    lines.push_back("# " + std::string(text) + "\n");
    if (tests[master.mode].rows == Rows::strides) {
        std::snprintf(text, sizeof text, "# stride %zu bytes, the largest that -s selects\n",
                      slot_bytes(master.mode, master, run.line_bytes));
        lines.emplace_back(text);
    }
    std::snprintf(text, sizeof text, curve_set_note,
                  size_label(static_cast<double>(master.mxsize) * 8).c_str());
    lines.push_back("# " + std::string(text) + "\n");
    return lines;
}

}  // namespace tidewell::latency::curve
