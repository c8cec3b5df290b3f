// Names of the tool's files in the working directory, and the one way they are opened.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include "memparm.h"
#include "test_table.h"

namespace tidewell {

// Doubles in one result matrix: a temporary data file holds exactly these.
inline constexpr std::size_t matrix_cells = sizeof(results_matrix) / sizeof(double);

// chart.m<test>.p<processes>.out.r<repetition>.<cid + 1>f: one process, one repetition.
std::string temp_file_name(int mode, int nproc, int rep, int cid);
// chart.m<test>.p<processes><suffix>: a result of test `mode` of the kind given, the suffix
// that of result_kinds (".max", ".lat", ".sum", ".curve", ".c2c").
std::string kind_file_name(int mode, int nproc, Result kind);
// chart.m<test>.p<processes>.max: the maxima of one bandwidth test; .lat in place of .max
// for a latency test, whose table holds the minima.
std::string result_file_name(int mode, int nproc);
// chart.m<test>.p<processes>.sum: the totals of all processes of a bandwidth test.
inline std::string total_file_name(int mode, int nproc) {
    return kind_file_name(mode, nproc, Result::total);
}
// chart.m<test>.p<processes>.curve: the loaded-latency curve of a latency test (-L), written
// in place of its .lat.
inline std::string curve_file_name(int mode, int nproc) {
    return kind_file_name(mode, nproc, Result::curve);
}
// <result name>.<pid>.new: a result file of the run with process `pid` while it is written;
// renamed onto the result name once complete.
std::string draft_file_name(const std::string &result_name, long pid);

// What is at a name, as the reason a new file cannot take it: 0 when nothing at all is
// there (not even a dangling link), EEXIST for a regular file, not_regular for anything
// else, or the errno of a name that cannot even be looked at.
inline constexpr int not_regular = -1;
int taken(const std::string &name);
// Nothing or a regular file is at the name: what a finished output may be renamed onto.
inline bool replaceable(int taken_reason) {
    return taken_reason == 0 || taken_reason == EEXIST;
}

// Reads the process id out of a draft's name (as draft_file_name makes it, for any test
// and process count); false for any other name.
bool draft_pid(const std::string &name, long long *pid);

// Creates the file exclusively, with mode 0666 less the umask, never through a link and
// never blocking: anything already at the name, a file of another run included, makes the
// open fail (errno EEXIST) and stays as it is. -1 with errno set on failure.
int create_new_fd(const std::string &name);
// The same as a stream for writing; nullptr with errno set on failure.
std::FILE *create_new_file(const std::string &name);
// Opens a regular file for reading, likewise refusing anything else at the name.
std::FILE *open_file(const std::string &name);

}  // namespace tidewell
