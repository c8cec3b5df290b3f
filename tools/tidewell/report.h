// What went wrong in a part of a run, and the one place that turns it into the tool's
// lines: the sweep and the analysis return what happened and print nothing about it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tidewell {

// Values below this share of a cell's maximum count as outliers.
inline constexpr double outlier_share = 0.75;

// The console line that names a result whose cells are the smallest of their values.
inline constexpr const char *minimum_results_line = "          Minimum results in: %s\n";

struct Failure {
    enum class Kind {
        none,
        no_such_test,   // the record's test is not one of the table
        no_memory,      // the working set could not be allocated (first, second: bytes)
        cannot_create,  // a temporary or the result file could not be created (name,
                        // first: errno, or not_regular)
        short_write,    // a temporary file was written short; the run goes on
        cannot_read,    // a temporary file could not be opened for reading (name)
        short_read,     // a temporary file was read short; the analysis goes on
        cannot_remove,  // a temporary file stays after it was read (name, first: errno);
                        // the analysis goes on
        cannot_write,   // the result file could not be written completely (name)
        cannot_pin,     // a process could not be pinned (name: which, first: processor,
                        // second: errno)
        beyond_store,   // more repetitions or processes than the analysis holds
    };
    Kind kind = Kind::none;
    std::string name;
    long long first = 0;
    long long second = 0;

    // False for nothing at all, for the short reads and writes, after which the part went
    // on with what there was, and for a file that could not be removed.
    bool stops() const;
};

inline Failure failure(Failure::Kind kind, std::string name = {}, long long first = 0,
                       long long second = 0) {
    return {kind, std::move(name), first, second};
}

// The outcome of the analysis of one test, in the order its lines come.
struct Analysis {
    std::vector<Failure> reading;  // what went wrong reading the temporary files
    std::string result_name;       // empty when the analysis stopped before its result
    bool reversed = false;         // sizes largest first in the result file
    bool partial = false;          // data was lost: the result file was left as it was
    bool smallest_best = false;    // a latency table: the best of a cell is its smallest
    bool curve = false;            // a loaded-latency curve (-L) in place of a table
    Failure writing;               // what went wrong with the result file
    std::string total_name;        // the table of totals; empty when none was written
    int total_processes = 0;
    Failure total_writing;  // what went wrong with it
    int values_per_cell = 0;
    int cells = 0;
    int outliers = 0;
    double deviations = 0;       // sum of the cells' relative standard deviations
    double kept_deviations = 0;  // the same without the outliers
};

// Prints what the tool says about the failure (nothing for none) and records a short read
// or write or a file left on disk, after which the run ends with status 1. Returns -1 when the part
// stopped, else 0.
int report(const Failure &failure);

// Prints the analysis' lines: its failures, the name of the result file and the summary
// of the spread. Returns -1 when the analysis stopped, else 0.
int report(const Analysis &analysis);

}  // namespace tidewell
