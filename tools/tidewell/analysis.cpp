// Maxima and spread over every process and repetition of one test.
#include "analysis.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "chartfiles.h"
#include "curve.h"
#include "latency_run.h"
#include "placement_run.h"
#include "report.h"
#include "sweep.h"
#include "tempfiles.h"
#include "test_table.h"
#include "totals.h"

namespace {

// All matrices of one test: slot (r, p) holds repetition r + 1 of process p.
struct Store {
    results_matrix slot[MAXREP][MAXPROC];
};

struct CellSpread {
    double max = 0;  // the best value: the largest rate, or the smallest latency
    int outliers = 0;
    double deviation = 0;       // relative standard deviation of all values
    double kept_deviation = 0;  // the same without the outliers
};

// For a latency (smallest_best) the best is the smallest value, and an outlier lies above it
// by the mirror of the bandwidth's factor: above best / outlier_share, which is exactly a
// rate below outlier_share times the best rate.
CellSpread cell_spread(const double *values, int n, bool smallest_best) {
    CellSpread cell;
    if (n == 0) {
        return cell;
    }
    double sum = 0;
    cell.max = smallest_best ? values[0] : 0;
    for (int k = 0; k < n; ++k) {
        if (smallest_best ? values[k] < cell.max : cell.max <= values[k]) {
            cell.max = values[k];
        }
        sum += values[k];
    }
    const double mean = sum / n;
    const double threshold =
        smallest_best ? cell.max / tidewell::outlier_share : tidewell::outlier_share * cell.max;
    const auto outlier = [&](double v) { return smallest_best ? v > threshold : v < threshold; };
    int kept = 0;
    double kept_sum = 0;
    for (int k = 0; k < n; ++k) {
        if (outlier(values[k])) {
            ++cell.outliers;
        } else {
            ++kept;
            kept_sum += values[k];
        }
    }
    const double kept_mean = kept == 0 ? 0 : kept_sum / kept;
    double squares = 0;
    double kept_squares = 0;
    for (int k = 0; k < n; ++k) {
        const double d = mean - values[k];
        squares += d * d;
        if (!outlier(values[k])) {
            const double e = kept_mean - values[k];
            kept_squares += e * e;
        }
    }
    if (mean != 0) {
        cell.deviation = std::sqrt(squares / n) / mean;
        // Every value can be an outlier when all are negative (kernel results below
        // the 4-tick overhead); then nothing is left to spread.
        if (kept_mean != 0) {
            cell.kept_deviation = std::sqrt(kept_squares / kept) / kept_mean;
        }
    }
    return cell;
}

// A label value read back from a file, as a whole number that is safe to print.
long long whole(double v) {
    constexpr double limit = 9.2e18;
    if (!(v > -limit && v < limit)) {
        return 0;
    }
    return static_cast<long long>(v);
}

void write_size_label(std::FILE *out, double bytes) {
    std::fprintf(out, "%8s", tidewell::size_label(bytes).c_str());
}

// Reads and deletes every temporary data file of the test into the store; stops at the
// first file that cannot be opened, and leaves that one and every later one on disk.
std::vector<tidewell::Failure> read_matrices(const memparm &p, int reps, Store &store) {
    using Kind = tidewell::Failure::Kind;
    std::vector<tidewell::Failure> failures;
    for (int r = 0; r < reps; ++r) {
        for (int q = 0; q < tidewell::measuring_processes(p.mode, p.nProc); ++q) {
            const std::string name = tidewell::temp_file_name(p.mode, p.nProc, r + 1, q);
            std::FILE *file = tidewell::open_file(name);
            if (file == nullptr) {
                tidewell::temp_files::keep_unread();
                failures.push_back(tidewell::failure(Kind::cannot_read, name));
                return failures;
            }
            results_matrix &slot = store.slot[r][q];
            if (std::fread(slot, sizeof(double), tidewell::matrix_cells, file) <
                tidewell::matrix_cells) {
                failures.push_back(tidewell::failure(Kind::short_read));
            }
            std::fclose(file);
            // A file that stays would stop the next run of this test at its name.
            if (unlink(name.c_str()) != 0) {
                failures.push_back(tidewell::failure(Kind::cannot_remove, name, errno));
            }
            tidewell::temp_files::forget(r + 1, q);
        }
    }
    return failures;
}

// The note lines that head the result file of the test: every latency file's, then the
// placement's, which a bandwidth file has only when the huge-page or pinning option was given.
std::vector<std::string> result_notes(const memparm &p, const tidewell::Run &run,
                                      const tidewell::TestFacts &facts, int values_per_cell) {
    namespace latency = tidewell::latency;
    namespace placement = tidewell::placement;
    std::vector<std::string> lines = latency::notes(p, run, values_per_cell);
    if (!lines.empty() || placement::noted(run)) {
        for (std::string &line : placement::notes(p, run, facts)) {
            lines.push_back(std::move(line));
        }
    }
    for (std::string &line : latency::closing_notes(p, run, facts)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// The notes, the test's label and the working sets of its table.
void write_head(std::FILE *out, const memparm &p, const tidewell::Run &run,
                const tidewell::TestFacts &facts, int values_per_cell,
                const results_matrix &labels) {
    const tidewell::Test *test = tidewell::find_test(p.mode);
    const int sizes = tidewell::size_count(p);
    for (const std::string &note : result_notes(p, run, facts, values_per_cell)) {
        std::fputs(note.c_str(), out);
    }
    if (test != nullptr) {
        std::fputs(test->label, out);
    }
    for (int k = 0; k < sizes; ++k) {
        write_size_label(out, labels[chartrev ? sizes - k : k + 1][0]);
    }
    std::fputc('\n', out);
}

// The table of the totals, in the shape of the table of maxima: its head, then a line of each
// stride with the best total of each working set.
void write_totals(std::FILE *out, const memparm &p, const tidewell::Run &run,
                  const tidewell::TestFacts &facts, int reps, const results_matrix &labels,
                  const results_matrix &totals) {
    const int strides = tidewell::stride_rows(p);
    const int sizes = tidewell::size_count(p);
    write_head(out, p, run, facts, reps * p.nProc, labels);
    for (int s = 1; s <= strides; ++s) {
        std::fprintf(out, "%8lld   ", whole(labels[0][s]));
        for (int k = 0; k < sizes; ++k) {
            std::fprintf(out, "%8.2f", totals[chartrev ? sizes - k : k + 1][s]);
        }
        std::fputc('\n', out);
    }
}

// The table of maxima (of minima for a latency test), after the note lines; the statistics
// of every cell go into the totals on the way. Without a file (out is nullptr) only the
// statistics are gathered.
void write_table(std::FILE *out, const memparm &p, const tidewell::Run &run,
                 const tidewell::TestFacts &facts, int reps, const Store &store,
                 tidewell::Analysis &totals) {
    const results_matrix &labels = store.slot[0][0];
    const bool smallest_best = tidewell::smallest_best(p.mode);
    const int strides = tidewell::stride_rows(p);
    const int sizes = tidewell::size_count(p);
    const int processes = tidewell::measuring_processes(p.mode, p.nProc);
    const auto row_at = [&](int k) { return chartrev ? sizes - k : k + 1; };

    if (out != nullptr) {
        write_head(out, p, run, facts, reps * processes, labels);
    }

    double values[MAXREP * MAXPROC];
    for (int s = 1; s <= strides; ++s) {
        if (out != nullptr) {
            std::fprintf(out, "%8lld   ", whole(labels[0][s]));
        }
        for (int k = 0; k < sizes; ++k) {
            const int row = row_at(k);
            int n = 0;
            for (int r = 0; r < reps; ++r) {
                for (int q = 0; q < processes; ++q) {
                    values[n++] = store.slot[r][q][row][s];
                }
            }
            const CellSpread cell = cell_spread(values, n, smallest_best);
            totals.outliers += cell.outliers;
            totals.deviations += cell.deviation;
            totals.kept_deviations += cell.kept_deviation;
            if (out != nullptr) {
                std::fprintf(out, "%8.2f", cell.max);
            }
        }
        if (out != nullptr) {
            std::fputc('\n', out);
        }
    }
}

// The loaded-latency curve (-L) after the note lines: a level's nanoseconds are the smallest
// of the repetitions', its MB/s their mean, and the levels go in increasing order of MB/s.
// The spread of the nanoseconds goes into the totals on the way; without a file (out is
// nullptr) only that is gathered.
void write_curve(std::FILE *out, const memparm &p, const tidewell::Run &run,
                 const tidewell::TestFacts &facts, int reps, const Store &store,
                 tidewell::Analysis &totals) {
    namespace curve = tidewell::latency::curve;
    struct Point {
        double mbps;
        double ns;
    };
    std::vector<Point> points;
    for (int level = 1; level <= run.curve_levels.value_or(0); ++level) {
        double ns[MAXREP];
        double mbps = 0;
        for (int r = 0; r < reps; ++r) {
            ns[r] = store.slot[r][0][level][curve::ns_column];
            mbps += store.slot[r][0][level][curve::mbps_column];
        }
        const CellSpread cell = cell_spread(ns, reps, true);
        totals.outliers += cell.outliers;
        totals.deviations += cell.deviation;
        totals.kept_deviations += cell.kept_deviation;
        points.push_back({reps == 0 ? 0 : mbps / reps, cell.max});
    }
    if (out == nullptr) {
        return;
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const Point &x, const Point &y) { return x.mbps < y.mbps; });
    for (const std::string &note : result_notes(p, run, facts, reps)) {
        std::fputs(note.c_str(), out);
    }
    std::fprintf(out, tidewell::curve_heading, tidewell::tests[p.mode].label);
    for (const Point &point : points) {
        std::fprintf(out, tidewell::curve_line, point.mbps, point.ns);
    }
}

// The run lost part of the test's data: its draft goes unwritten, and an earlier result
// stays as it is.
void abandon_draft(int key, int nproc) {
    namespace files = tidewell::temp_files;
    const int fd = files::result_draft(key, nproc);
    if (fd >= 0) {
        close(fd);
    }
    files::discard_draft(key);
}

}  // namespace

namespace tidewell {

Failure write_through_draft(int key, int nproc, const std::string &name,
                            const std::function<void(std::FILE *)> &write) {
    using Kind = Failure::Kind;
    namespace files = temp_files;
    const int fd = files::result_draft(key, nproc);
    std::FILE *out = fd < 0 ? nullptr : fdopen(fd, "w");
    if (out == nullptr) {
        const int why = errno;
        if (fd >= 0) {
            close(fd);
            files::discard_draft(key);
        }
        return failure(Kind::cannot_create, name, why);
    }
    write(out);
    const bool write_failed = (std::fflush(out) != 0) | (std::ferror(out) != 0);
    if ((std::fclose(out) != 0) | write_failed) {
        files::discard_draft(key);
        return failure(Kind::cannot_write, name);
    }
    if (const int why = taken(name); !replaceable(why)) {
        files::discard_draft(key);
        return failure(Kind::cannot_create, name, why);
    }
    if (std::rename(files::draft_name(key).c_str(), name.c_str()) != 0) {
        files::discard_draft(key);
        return failure(Kind::cannot_write, name);
    }
    files::release_draft(key);
    return {};
}

std::string size_label(double bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%.1f K", bytes / 1024);
    } else if (bytes < 1048576) {
        std::snprintf(text, sizeof text, "%lld K", whole(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%lld M", whole(bytes) / 1048576);
    }
    return text;
}

Analysis analyze(const memparm &p, const Run &run, const TestFacts &facts) {
    Analysis a;
    if (nrofrep > MAXREP || p.nProc > MAXPROC || p.nProc < 0) {
        a.reading.push_back(failure(Failure::Kind::beyond_store));
        return a;
    }
    const int reps = std::max(nrofrep, 0);
    // One zeroed store per call: a slot keeps zeros wherever a short read left it.
    const auto store = std::make_unique<Store>();
    // The labels as the sweep writes them, for a test of which no file is read.
    if (gives(p.mode, Result::latency)) {
        latency::fill_labels(store->slot[0][0], p, run);
    } else {
        fill_labels(store->slot[0][0], p);
    }
    a.reading = read_matrices(p, reps, *store);
    if (!a.reading.empty() && a.reading.back().stops()) {
        return a;
    }

    const bool curve = run.curve_levels.has_value();
    const int draft = curve ? temp_files::curve_draft(p.mode) : p.mode;
    a.result_name = curve ? curve_file_name(p.mode, p.nProc) : result_file_name(p.mode, p.nProc);
    a.curve = curve;
    a.reversed = !curve && chartrev != 0;
    const auto write_result = [&](std::FILE *out) {
        if (curve) {
            write_curve(out, p, run, facts, reps, *store, a);
        } else {
            write_table(out, p, run, facts, reps, *store, a);
        }
    };
    // A table from part of the data looks like any other and would be drawn without
    // complaint: it never replaces a result. Its spread still says what was measured.
    a.partial = temp_files::lost_data(p.mode) ||
                std::any_of(a.reading.begin(), a.reading.end(),
                            [](const Failure &f) { return f.kind == Failure::Kind::short_read; });
    const bool totals = facts.totals && totals::written(p.mode, p.nProc);
    if (a.partial) {
        write_result(nullptr);
        abandon_draft(draft, p.nProc);
        if (totals) {
            abandon_draft(temp_files::totals_draft(p.mode), p.nProc);
        }
    } else {
        a.writing = write_through_draft(draft, p.nProc, a.result_name, write_result);
        if (a.writing.stops()) {
            if (totals) {
                abandon_draft(temp_files::totals_draft(p.mode), p.nProc);
            }
            return a;
        }
        if (totals) {
            a.total_name = total_file_name(p.mode, p.nProc);
            a.total_processes = p.nProc;
            a.total_writing = write_through_draft(
                temp_files::totals_draft(p.mode), p.nProc, a.total_name, [&](std::FILE *out) {
                    write_totals(out, p, run, facts, reps, store->slot[0][0], totals::best());
                });
        }
    }
    a.smallest_best = smallest_best(p.mode);
    a.values_per_cell = reps * measuring_processes(p.mode, p.nProc);
    a.cells = curve ? *run.curve_levels : stride_rows(p) * size_count(p);
    return a;
}

}  // namespace tidewell

extern "C" int analyze_rep(struct memparm *p) {
    return tidewell::report(tidewell::analyze(*p, tidewell::plain_run(), {}));
}
