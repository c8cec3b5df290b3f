// The command line of the bandwidth tool: options into the master record and globals,
// the limits of what the tool can hold, and the usage text.
#pragma once

#include <string>

#include "memparm.h"

namespace tidewell {

// Repetitions of every test (-c) unless the command line says otherwise.
inline constexpr int default_repetitions = 3;

// The master record before any option is read; its sizes are exponents.
memparm default_master();

// Reads the options into the master record (sizes still as exponents) and into the
// globals nrofrep, chartrev and tic. Returns the test selector (-m).
int parse_options(int argc, char **argv, memparm &master);

// Why the parsed options exceed what the tool can hold; empty when they fit.
std::string refusal(const memparm &master);

// Turns the exponents of mxsize and minsize into element counts.
void exponents_to_sizes(memparm &master);

// The usage text, with `rate` as the default of -t in its last line: the clock rate that
// the tool determined, whatever -t asked for.
void print_usage(const char *program, double rate);

}  // namespace tidewell
