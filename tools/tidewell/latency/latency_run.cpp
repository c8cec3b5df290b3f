#include "latency_run.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "caches.h"
#include "chain.h"
#include "curve.h"
#include "copy_kernels.h"
#include "parallel.h"
#include "placement_run.h"
#include "shared_record.h"
#include "sweep.h"
#include "test_table.h"
#include "tsc.h"
#include "working_sets.h"

namespace tidewell::latency {

namespace {

// What one process of a repetition leaves for the driver.
struct ProcessFacts {
    double loaded_bytes;  // a loader's bytes of load sum while the chase ran
    double loaded_ticks;  // and the ticks they took
};

struct Shared {
    std::atomic<int> chase_done;
    ProcessFacts process[MAXPROC];
};

// Without share() (a test in one process), the record is this process's own.
Shared own;
Shared *shared = &own;
// Where the last walk stopped: published, so that no walk can be dropped as unused.
const void *volatile walk_end;

// A cell is the best of a few timed walks of about 64 microseconds per base iteration
// (-i; 1 ms by default): long against the clock's resolution, short enough that most of
// them run without an interrupt or another tenant's burst on a shared machine, which only
// ever make a walk slower. A walk need not be a whole lap: every part of a random cycle is
// as random as the whole.
constexpr int samples_per_cell = 32;
// The untimed lap before them stops here: past it, the set is far beyond every cache.
constexpr std::int64_t longest_warm_up = std::int64_t{1} << 18;

double sample_ticks(int mxiters) {
    return static_cast<double>(sample_microseconds_per_iteration) * mxiters * tic;
}

// However long a sample would have to be for the clock rate (-t) given, it stops here,
// 2^34 loads: a wrong rate cannot make a walk of hours, and the count fits the walk's long
// in either build (32 bits on i386).
constexpr std::int64_t longest_sample_rounds = std::int64_t{1} << 30;
static_assert(longest_sample_rounds <= LONG_MAX);

std::uint64_t timed_walk(const void *&at, std::int64_t rounds) {
    const std::uint64_t t0 = read_tsc_ordered();
    at = chase_walk(at, static_cast<long>(rounds));
    return read_tsc_ordered() - t0;
}

}  // namespace

const void *chain_for(const memparm &p, const Run &run, char *base, std::size_t bytes,
                      std::size_t slot) {
    const std::uint64_t cycle =
        cycle_seed(run.seed.value_or(0) + static_cast<unsigned>(p.mode), p.rep, bytes);
    switch (tests[p.mode].chain) {
        case Chain::random:
            return random_chain(base, bytes, slot, cycle);
        case Chain::paged:
            return paged_chain(base, bytes, slot, cycle);
        default:
            return stride_chain(base, bytes, slot);
    }
}

double walk_cell(const memparm &p, const void *start, std::size_t lap,
                 const std::function<void(bool)> &timing) {
    // One lap untimed: the set is where the walk finds it, in the caches it fits and in
    // the translation buffers. Then walks of growing length until one takes a quarter of
    // a sample: four times that is a sample.
    const void *at = start;
    const std::int64_t warm =
        std::min<std::int64_t>(static_cast<std::int64_t>(lap), longest_warm_up);
    timed_walk(at, std::max<std::int64_t>(1, warm / loads_per_round));
    const double target = sample_ticks(p.mxiters);
    std::int64_t rounds = 64;
    while (static_cast<double>(timed_walk(at, rounds)) < target / 4 &&
           4 * rounds < longest_sample_rounds) {
        rounds *= 2;
    }
    rounds *= 4;
    std::uint64_t best = UINT64_MAX;
    timing(true);
    for (int k = 0; k < samples_per_cell; ++k) {
        best = std::min(best, timed_walk(at, rounds));
    }
    timing(false);
    walk_end = at;
    return static_cast<double>(best) / tic * 1000 / (static_cast<double>(rounds) * loads_per_round);
}

namespace {

double chase_cell(const memparm &p, const Run &run, char *base, std::size_t bytes,
                  std::size_t slot) {
    const std::size_t lap = chain_length(bytes, slot);
    if (lap == 0) {
        return 0;
    }
    return walk_cell(p, chain_for(p, run, base, bytes, slot), lap, [](bool) {});
}

void chase(const memparm &p, const Run &run, char *base, results_matrix results) {
    const int rows = stride_rows(p);
    const int sizes = size_count(p);
    for (int j = 1; j <= rows; ++j) {
        const std::size_t slot = tests[p.mode].rows == Rows::strides
                                     ? static_cast<std::size_t>(strdr[j - 1]) * 8
                                     : static_cast<std::size_t>(run.line_bytes);
        for (int i = 1; i <= sizes; ++i) {
            const auto bytes = static_cast<std::size_t>(size_of_row(p, i) * 8);
            results[i][j] = chase_cell(p, run, base, bytes, slot);
        }
    }
}

// Until the chase is done, whole passes of load sum over the loader's own set.
void load(int cid, double *a, std::size_t bytes) {
    const int elements = static_cast<int>(bytes / sizeof(double));
    double total = 0;
    double ticks = 0;
    while (shared->chase_done.load(std::memory_order_acquire) == 0) {
        ticks += static_cast<double>(cpy_ls8(a, 1, elements, 1));
        total += static_cast<double>(elements) * sizeof(double);
    }
    shared->process[cid].loaded_bytes = total;
    shared->process[cid].loaded_ticks = ticks;
}

}  // namespace

bool share() {
    return share_record(shared) && curve::share();
}

void fill_labels(results_matrix m, const memparm &p, const Run &run) {
    tidewell::fill_labels(m, p);
    if (tests[p.mode].rows == Rows::line) {
        for (int j = 1; j < NCOLS; ++j) {
            m[0][j] = 0;
        }
        m[0][1] = run.line_bytes / 8;
    }
}

void begin_repetition() {
    shared->chase_done.store(0);
    std::memset(static_cast<void *>(shared->process), 0, sizeof shared->process);
    curve::begin_repetition();
}

// Four times the last level, at least 64 MiB; at most 256 MiB, which no core's share of a
// cache comes near.
std::size_t loader_bytes() {
    std::int64_t last = 0;
    for (const groundwork::platform::cache_level &c :
         groundwork::platform::cache_facts::get().believed) {
        last = std::max(last, c.bytes);
    }
    return static_cast<std::size_t>(std::clamp<std::int64_t>(4 * last, 64 << 20, 256 << 20));
}

std::size_t set_bytes(std::int64_t elements, int cid) {
    return cid == 0 ? static_cast<std::size_t>(std::max<std::int64_t>(elements, 1) * 8)
                    : loader_bytes();
}

Failure measure(const memparm &p, const Run &run, results_matrix results) {
    fill_labels(results, p, run);
    Failure pinned = placement::pin_process(run, p.cid);
    const std::size_t bytes = set_bytes(p.mxsize, p.cid);
    const placement::Region region(pinned.stops() ? 0 : bytes, run.huge_pages);
    char *data = pinned.stops() ? nullptr : region.data();
    if (data != nullptr) {
        // Every page is there before the first barrier, and the loaders' sums are of numbers.
        std::fill(reinterpret_cast<double *>(data),
                  reinterpret_cast<double *>(data) + region.bytes() / sizeof(double), 1.0);
        placement::note_pages(p.cid, data, region.bytes());
    }
    barrier();
    if (run.curve_levels) {
        if (data == nullptr) {
            curve::stand_aside();
        } else if (p.cid == 0) {
            curve::chase(p, run, data);
        } else {
            curve::load(p, run, reinterpret_cast<double *>(data), bytes);
        }
    } else if (data != nullptr) {
        if (p.cid == 0) {
            chase(p, run, data, results);
        } else {
            load(p.cid, reinterpret_cast<double *>(data), bytes);
        }
    }
    if (p.cid == 0) {
        shared->chase_done.store(1, std::memory_order_release);
        curve::end();
    }
    barrier();
    if (run.curve_levels && p.cid == 0) {
        curve::fill_results(p, run, results);
    }
    if (pinned.stops()) {
        return pinned;
    }
    if (data == nullptr) {
        return failure(Failure::Kind::no_memory, {}, static_cast<long long>(bytes), 0);
    }
    return {};
}

void end_repetition(const memparm &master, const Run &run, TestFacts &facts) {
    if (run.curve_levels) {
        curve::end_repetition(master, run);
        return;
    }
    double rate = 0;
    for (int q = 0; q < master.nProc && q < MAXPROC; ++q) {
        const ProcessFacts &f = shared->process[q];
        if (f.loaded_ticks > 0) {
            rate += f.loaded_bytes / (f.loaded_ticks / tic);
        }
    }
    if (gives(master.mode, Result::latency) && master.nProc > 1) {
        facts.loaded_rate_sum += rate;
        ++facts.loaded_repetitions;
        std::printf("                  Loaded by %d process(es): %.2f MB/s of load sum in total\n",
                    master.nProc - 1, rate);
    }
}

std::vector<std::string> notes(const memparm &master, const Run &run, int values_per_cell) {
    if (!gives(master.mode, Result::latency)) {
        return {};
    }
    std::vector<std::string> lines;
    char text[200];
    if (run.curve_levels) {
        lines.push_back(curve::heading_note(values_per_cell));
    } else if (values_per_cell == 1) {
        lines.emplace_back("# tidewell latency: nanoseconds per load, one value per cell\n");
    } else {
        std::snprintf(text, sizeof text,
                      "# tidewell latency: nanoseconds per load, the smallest of %d values per "
                      "cell\n",
                      values_per_cell);
        lines.emplace_back(text);
    }
    std::snprintf(text, sizeof text, "# seed %llu\n", run.seed.value_or(0));
    lines.emplace_back(text);
    return lines;
}

namespace {

// The loaders and their bandwidth, over the test's repetitions.
std::string loaded_note(const memparm &master, const TestFacts &facts) {
    const int repetitions = facts.loaded_repetitions;
    const std::string over = repetitions == 1
                                 ? std::string("one repetition")
                                 : "mean of " + std::to_string(repetitions) + " repetitions";
    char text[200];
    std::snprintf(text, sizeof text,
                  "# loaders %d, load sum over %zu MiB each, %.2f MB/s in total (%s), beside the "
                  "one chase of the table\n",
                  master.nProc - 1, loader_bytes() >> 20, facts.loaded_rate_sum / repetitions,
                  over.c_str());
    return text;
}

}  // namespace

std::vector<std::string> closing_notes(const memparm &master, const Run &run,
                                       const TestFacts &facts) {
    if (!gives(master.mode, Result::latency)) {
        return {};
    }
    if (run.curve_levels) {
        return curve::closing_notes(master, run);
    }
    std::vector<std::string> lines;
    if (master.nProc > 1 && facts.loaded_repetitions > 0) {
        lines.push_back(loaded_note(master, facts));
    }
    char text[64];
    std::snprintf(text, sizeof text, line_note, static_cast<long>(run.line_bytes));
    lines.push_back("# " + std::string(text) + "\n");
    return lines;
}

}  // namespace tidewell::latency
