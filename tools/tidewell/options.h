// The command line of the bandwidth tool: options into the master record and globals,
// the limits of what the tool can hold, and the usage text.
#pragma once

#include <string>

#include "memparm.h"
#include "run.h"

namespace tidewell {

// Repetitions of every test (-c) unless the command line says otherwise.
inline constexpr int default_repetitions = 3;

// The master record before any option is read; its sizes are exponents.
memparm default_master();

// What the command line asks beyond the master record and the globals: the run, and how
// the parsing ended.
struct CommandLine {
    Run run;                    // -m, -H, -B, -S; not settled yet
    bool help = false;          // -h (any argument whose letter is h) or --help
    char missing_value = '\0';  // the letter of an option that ended without its value
    std::string long_option;    // the first argument of two dashes other than --help
};

// Reads the options into the master record (sizes still as exponents) and into the
// globals nrofrep, chartrev and tic. Parsing stops at a request for help and at an option
// without its value.
CommandLine parse_options(int argc, char **argv, memparm &master);

// Why the parsed command line asks for what the tool cannot do or hold; empty when it
// fits. A request for help is never refused.
std::string refusal(const memparm &master, const CommandLine &line);

// Turns the exponents of mxsize and minsize into element counts.
void exponents_to_sizes(memparm &master);

// The usage text, with `rate` as the default of -t in its last line: the clock rate that
// the tool determined, whatever -t asked for.
void print_usage(const char *program, double rate);

}  // namespace tidewell
