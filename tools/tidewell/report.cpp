/*
 * Turns the failures and analysis outcomes that other parts return into console lines.
 * report(Failure) prints by kind, records non-stopping trouble with temp_files::note_failure, and
 * maps stops() to -1 or 0. report(Analysis) goes through its reading failures, the result line,
 * the result write, the spread summary and the totals, and ends at the first failure that stops.
 */
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chartfiles.h"
#include "memparm.h"
#include "tempfiles.h"

namespace tidewell {
namespace {

// What the user can do about a name that cannot be opened; empty where nothing fits.
const char *hint_for(long long why) {
    // Takes long long because it receives Failure::first unchanged; not_regular is matched
    // alongside the errno values.
    switch (why) {
        case not_regular:
            return " (move it away, or run in another folder)";
        case EEXIST:
            return " (left by a run that was killed? remove it if no other run is using this "
                   "folder)";
        case EMFILE:
        case ENFILE:
            return " (raise the limit of open files, e.g. ulimit -n 1024)";
        case EROFS:
            return " (run in a folder of a writable file system)";
        case EACCES:
        case EPERM:
            return " (run in a folder you may write to)";
        case ENOSPC:
        case EDQUOT:
            return " (free some space, or run on another file system)";
        default:
            return "";
    }
}

void print_cannot_open(const Failure &f) {
    // A first of 0 carries no reason, so only the name is printed. not_regular gets its own text
    // because strerror has none for it.
    const char *reason = f.first == not_regular ? "not a regular file"
                         : f.first == 0         ? nullptr
                                                : std::strerror(static_cast<int>(f.first));
    if (reason == nullptr) {
        std::fprintf(stderr, "Can't open %s\n", f.name.c_str());
    } else {
        std::fprintf(stderr, "Can't open %s: %s%s\n", f.name.c_str(), reason, hint_for(f.first));
    }
}

void print_summary(const Analysis &a) {
    // With fewer than two values per cell there is no spread, so the outlier and deviation lines
    // are skipped.
    if (a.values_per_cell < 2) {
        std::printf(
            "          warning: no repetitions, results likely contain badly wrong values\n");
        return;
    }
    // A table without cells has no spread to average.
    const double per_cell = a.cells == 0 ? 0 : 100.0 / a.cells;
    // The printed bound mirrors outlier_share: with 0.75, a latency table shows 1.33 times the
    // minimum and a bandwidth table 0.75 times the maximum.
    if (a.smallest_best) {
        std::printf("          %d outliers (values higher than %1.2f*min), out of %d values\n",
                    a.outliers, 1 / outlier_share, a.values_per_cell * a.cells);
    } else {
        std::printf("          %d outliers (values lower than %1.2f*max), out of %d values\n",
                    a.outliers, outlier_share, a.values_per_cell * a.cells);
    }
    // deviations sums each cell's relative deviation, so times 100/cells it is the mean in
    // percent: 4 cells summing 0.2 print 5.00 %.
    std::printf("          arithmetic mean of all (percentage) standard deviations: %4.2f %%\n",
                a.deviations * per_cell);
    std::printf("          after outlier exclusion: %4.2f %%\n", a.kept_deviations * per_cell);
}

}  // namespace

bool Failure::stops() const {
    // Short reads and writes and a file left on disk let the part go on with what it had; every
    // other kind but none ends it.
    return kind != Kind::none && kind != Kind::short_write && kind != Kind::short_read &&
           kind != Kind::cannot_remove;
}

int report(const Failure &f) {
    switch (f.kind) {
        case Failure::Kind::none:
            break;
        case Failure::Kind::no_such_test:
            std::fprintf(stderr, "tidewell: no test %lld\n", f.first);
            break;
        case Failure::Kind::no_memory:
            std::fprintf(stderr, "tidewell: cannot allocate %lld and %lld bytes of working set\n",
                         f.first, f.second);
            break;
        case Failure::Kind::cannot_create:
            // After what the run printed so far, which it may still buffer.
            std::fflush(stdout);
            print_cannot_open(f);
            break;
        case Failure::Kind::short_write:
            std::printf("Couldn't output temp data\n");
            temp_files::note_failure();
            break;
        case Failure::Kind::cannot_read:
            std::printf("Can't open input file for reading %s\n", f.name.c_str());
            break;
        case Failure::Kind::short_read:
            std::printf("Couldn't read temp data\n");
            temp_files::note_failure();
            break;
        case Failure::Kind::cannot_remove:
            std::fprintf(stderr, "tidewell: cannot remove %s: %s\n", f.name.c_str(),
                         std::strerror(static_cast<int>(f.first)));
            temp_files::note_failure();
            break;
        case Failure::Kind::cannot_write:
            std::printf("Couldn't write %s\n", f.name.c_str());
            break;
        case Failure::Kind::cannot_pin:
            std::fprintf(stderr, "tidewell: cannot pin %s to processor %lld: %s\n", f.name.c_str(),
                         f.first, std::strerror(static_cast<int>(f.second)));
            break;
        case Failure::Kind::beyond_store:
            std::fprintf(stderr,
                         "tidewell: the analysis holds at most %d repetitions of %d processes\n",
                         MAXREP, MAXPROC);
            break;
    }
    return f.stops() ? -1 : 0;
}

int report(const Analysis &a) {
    // Reading failures come in the order they happened, and the first that stops ends the report
    // before any result line.
    for (const Failure &f : a.reading) {
        if (report(f) != 0) {
            return -1;
        }
    }
    // An empty name means the analysis stopped before its result, so none of the result or summary
    // lines apply.
    if (a.result_name.empty()) {
        return 0;
    }
    // Partial is checked before curve or reversed, since the file on disk was left as it was.
    if (a.partial) {
        std::printf("          Data lost, %s left as it was; the figures below are partial\n",
                    a.result_name.c_str());
        temp_files::note_failure();
    } else if (a.curve) {
        std::printf("          Curve results in: %s\n", a.result_name.c_str());
    } else if (a.reversed) {
        std::printf(a.smallest_best ? "          Minimum reversed results in: %s\n"
                                    : "          Maximum reversed results in: %s\n",
                    a.result_name.c_str());
    } else {
        std::printf(a.smallest_best ? minimum_results_line : "          Maximum results in: %s\n",
                    a.result_name.c_str());
    }
    // A write failure that stops skips the summary and totals.
    if (report(a.writing) != 0) {
        return -1;
    }
    print_summary(a);
    // Totals lines appear only when a totals table was written, and its own write failure is
    // reported after them.
    if (!a.total_name.empty()) {
        std::printf("          Totals of %d processes in: %s\n", a.total_processes,
                    a.total_name.c_str());
        if (report(a.total_writing) != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace tidewell
