// The driver of the core-to-core latency test: the handover library measures the pairs, this
// keeps the best of the repetitions and writes the result as every result is written.
#include "c2c_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "analysis.h"
#include "chartfiles.h"
#include "handover.h"
#include "report.h"
#include "tempfiles.h"
#include "test_table.h"

namespace tidewell::c2c {
namespace {

// The test's number, used in the messages, as the key of its draft and in the result file's name.
constexpr int mode = number(test::core_to_core);

// Text of a printf format, as the other results' tables are written.
template <typename... Values>
std::string formatted(const char *format, Values... values) {
    // Text longer than 255 characters is cut off by snprintf rather than overflowing the buffer.
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

// An empty string means the run may go ahead; otherwise the text says why it cannot (e.g. -p 2, or
// a mask of one processor).
std::string refusal(const memparm &master, const std::vector<int> &cpus) {
    if (master.nProc > 1) {
        return "the core-to-core latency test (-m " + std::to_string(mode) +
               ") takes no -p: it runs one pair of processors at a time";
    }
    if (cpus.size() < 2) {
        return "the core-to-core latency test (-m " + std::to_string(mode) +
               ") needs at least 2 processors in the affinity mask, and it has " +
               std::to_string(cpus.size());
    }
    return {};
}

// ns is an n-by-n matrix in row-major order: with 3 processors, row 1 and column 2 read ns[1 * 3 +
// 2] = ns[5]. The diagonal prints 0.00 whatever ns holds there.
std::string table(const std::vector<int> &cpus, const std::vector<double> &ns, int repetitions,
                  int samples, double tsc_mhz) {
    std::string out;
    out += formatted(
        "# a cell: nanoseconds from a store to a cache line on the row's processor "
        "until a load spinning on the column's sees it; half the best round trip "
        "of %d samples, the best of %d repetition(s)\n",
        samples, repetitions);
    out += "# the diagonal is not measured: 0.00\n";
    out += "# the seed (-S) is irrelevant: no chain is walked\n";
    out += "# pinned: the pair, one process on each of its processors, one pair at a time\n";
    out += formatted("# clock %.2f MHz (-t), as the ticks were turned into time\n", tsc_mhz);
    out += test_of(test::core_to_core).label;
    for (int cpu : cpus) {
        out += formatted("%8d", cpu);
    }
    out += '\n';
    const std::size_t n = cpus.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += formatted("%8d   ", cpus[i]);
        for (std::size_t j = 0; j < n; ++j) {
            out += formatted("%8.2f", i == j ? 0.0 : ns[i * n + j]);
        }
        out += '\n';
    }
    return out;
}

int run(const Run &) {
    const std::vector<int> cpus = handover::processors();
    const int processors = static_cast<int>(cpus.size());
    const std::string name = result_file_name(mode, processors);
    // The result name is checked before any pair is measured, so a file that cannot be replaced
    // stops the run without the cost of measuring.
    if (const int why = taken(name); !replaceable(why)) {
        report(failure(Failure::Kind::cannot_create, name, why));
        return 1;
    }
    // The draft is created up front; each failure after this point closes and discards it, so no
    // partial draft stays behind.
    const int fd = temp_files::result_draft(mode, processors);
    if (fd < 0) {
        report(failure(Failure::Kind::cannot_create, name, errno));
        return 1;
    }
    handover::Settings settings;
    settings.tsc_mhz = tic;
    // Cells start at zero, and stay zero if nrofrep is 0 or less, since the loop then never runs.
    std::vector<double> best(cpus.size() * cpus.size(), 0.0);
    for (int k = 1; k <= nrofrep; ++k) {
        std::printf(test_of(test::core_to_core).heading, k, processors, settings.samples);
        std::printf(
            "                  Starting 2 processes per pair...\n"
            "                  Test running...\n");
        std::fflush(stdout);
        const handover::Matrix m = handover::measure_matrix(cpus, settings);
        if (!m.ok()) {
            close(fd);
            temp_files::discard_draft(mode);
            std::fprintf(stderr, "tidewell: %s\n", m.failure.c_str());
            return 1;
        }
        for (std::size_t c = 0; c < best.size(); ++c) {
            // The first repetition seeds each cell and later ones keep the elementwise minimum:
            // 12.0, then 9.5, then 10.1 leaves 9.5.
            best[c] = k == 1 ? m.ns[c] : std::min(best[c], m.ns[c]);
        }
    }
    const std::string text = table(cpus, best, nrofrep, settings.samples, tic);
    // The draft is renamed onto the name only once it is complete; on any failure the earlier
    // result file stays as it was.
    if (const Failure written = write_through_draft(
            mode, processors, name, [&](std::FILE *out) { std::fputs(text.c_str(), out); });
        written.stops()) {
        report(written);
        return 1;
    }
    // Success is reported only after the rename, with the name of the file written.
    std::printf(minimum_results_line, name.c_str());
    return 0;
}

}  // namespace tidewell::c2c
