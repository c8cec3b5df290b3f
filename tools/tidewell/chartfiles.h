// Names of the tool's files in the working directory, and the one way they are opened.
#pragma once

#include <cstdio>
#include <string>

#include "memparm.h"

namespace tidewell {

// Doubles in one result matrix: a temporary data file holds exactly these.
inline constexpr std::size_t matrix_cells = sizeof(results_matrix) / sizeof(double);

// chart.m<test>.p<processes>.out.r<repetition>.<cid + 1>f: one process, one repetition.
std::string temp_file_name(int mode, int nproc, int rep, int cid);
// chart.m<test>.p<processes>.max: the maxima of one test.
std::string result_file_name(int mode, int nproc);

// Creates or empties the file, never through a symbolic link planted at its name and never
// anything but a regular file: a link, FIFO, directory or device there makes the open fail
// at once. Returns nullptr with errno set on failure.
std::FILE *create_file(const std::string &name);
// Creates the file exclusively: anything already at the name, a file of another run
// included, makes the open fail (errno EEXIST) and stays as it is.
std::FILE *create_new_file(const std::string &name);
// Opens a regular file for reading, likewise refusing anything else at the name.
std::FILE *open_file(const std::string &name);

}  // namespace tidewell
