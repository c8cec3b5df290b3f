#include "options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "footprint.h"
#include "curve.h"
#include "latency_run.h"
#include "c2c_run.h"
#include "handover.h"
#include "test_table.h"

namespace tidewell {
namespace {

constexpr memparm defaults = {
    .mxstrds = 20,
    .mxsize = 20,
    .minsize = 6,
    .mxiters = 16,
    .nProc = 1,
    .mode = 0,
    .cid = 0,
    .optsel = 0,
    .rep = 1,
};

// Exponents up to this keep the element count an int.
constexpr int largest_exponent = 30;
// The kernels receive 16 * mxiters as an int for the smallest working sets.
constexpr int largest_iterations = INT_MAX / 16;
// No time-stamp counter ticks slower than 1 MHz; a smaller rate (a denormal, say) only
// scales every figure towards 0.
constexpr double smallest_rate = 1.0;

// Where parsing stands: the current argument and the letter that the tests see.
struct Cursor {
    int argc;
    char **argv;
    int at;
    char letter;
    CommandLine &line;
};

// The second character, or none for an empty argument.
char letter_of(const char *arg) {
    return arg[0] == '\0' ? '\0' : arg[1];
}

// A decimal value, saturated to the int range so that the limits see what was asked.
int to_int(const char *text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The same, but a text that is not wholly a decimal number gives 0, which no count allows.
int to_count(const char *text) {
    char *end = nullptr;
    std::strtol(text, &end, 10);
    return end == text || *end != '\0' ? 0 : to_int(text);
}

// A rate in MHz; NaN, which no limit admits, for a text that is not wholly a number.
// Overflow gives infinity, which is refused as well.
double to_rate(const char *text) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    return end == text || *end != '\0' ? std::nan("") : value;
}

// A seed: a whole decimal number; anything else gives one beyond every seed, which the
// limits refuse.
unsigned long long to_seed(const char *text) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    const bool whole = end != text && *end == '\0' && errno == 0 && text[0] != '-';
    return whole && value <= latency::largest_seed ? value : latency::largest_seed + 1;
}

// Moves to the option's value, which from now on is also tested as an option itself.
// False when there is no next argument: parsing ends there, and the option is refused.
bool step_to_value(Cursor &c) {
    if (c.at + 1 >= c.argc) {
        c.line.missing_value = c.letter;
        return false;
    }
    ++c.at;
    c.letter = letter_of(c.argv[c.at]);
    return true;
}

bool int_option(Cursor &c, char letter, int &target, int (*convert)(const char *) = to_int) {
    if (c.letter != letter) {
        return true;
    }
    if (!step_to_value(c)) {
        return false;
    }
    target = convert(c.argv[c.at]);
    return true;
}

// One option argument, its letter tested against every option in a fixed order, not as
// alternatives. False when parsing ends.
bool parse_one(Cursor &c, memparm &master) {
    if (!(int_option(c, 'p', master.nProc) && int_option(c, 's', master.mxstrds) &&
          int_option(c, 'm', c.line.run.selector) && int_option(c, 'n', master.mxsize) &&
          int_option(c, 'r', master.minsize) && int_option(c, 'i', master.mxiters, to_count))) {
        return false;
    }
    if (c.letter == 'o') {
        chartrev = 1;
    }
    if (c.letter == 'H') {
        c.line.run.huge_pages = true;
    }
    if (c.letter == 'B') {
        c.line.run.pinning = true;
    }
    if (c.letter == 'S') {
        if (!step_to_value(c)) {
            return false;
        }
        c.line.run.seed = to_seed(c.argv[c.at]);
    }
    if (c.letter == 'L') {
        if (!step_to_value(c)) {
            return false;
        }
        // Not wholly a number gives 0, which the limits refuse.
        c.line.run.curve_levels = to_count(c.argv[c.at]);
    }
    if (c.letter == 'a' && !step_to_value(c)) {
        return false;
    }
    if (!int_option(c, 'c', nrofrep)) {
        return false;
    }
    if (c.letter == 't') {
        if (!step_to_value(c)) {
            return false;
        }
        tic = to_rate(c.argv[c.at]);
    }
    // Asked for help, the tool shows the usage and measures nothing, whatever else is there.
    const char *arg = c.argv[c.at];
    if (arg[0] == '-' && (c.letter == 'h' || std::strcmp(arg, "--help") == 0)) {
        c.line.help = true;
        return false;
    }
    return true;
}

// An argument of two dashes is none of the tool's options, which are a dash and a letter;
// one the letter rules would ignore (--version, --bogus) or misread (--c=2 as nothing at
// all) must not start a measurement that replaces a result.
bool is_long_option(const char *arg) {
    return std::strncmp(arg, "--", 2) == 0 && std::strcmp(arg, "--help") != 0;
}

// The latency tests by number: "4, 5 or 6".
std::string latency_test_numbers() {
    std::vector<std::string> numbers;
    for (const Test &t : tests) {
        if (t.result == Result::latency) {
            numbers.push_back(std::to_string(number(t.id)));
        }
    }
    std::string text;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        text += (k == 0 ? "" : k + 1 == numbers.size() ? " or " : ", ") + numbers[k];
    }
    return text;
}

// A curve is a latency test's, with loaders beside its chase.
std::string curve_refusal(const memparm &m, int levels, int selector) {
    if (!gives(selector, Result::latency)) {
        return "the loaded-latency curve (-L) is a latency test's: -m " + latency_test_numbers();
    }
    if (m.nProc < 2) {
        return "the loaded-latency curve (-L) needs loaders beside the chase: -p 2 or more";
    }
    if (levels < 2 || levels > latency::curve::largest_levels) {
        return "the levels of load (-L) must be a whole number from 2 to " +
               std::to_string(latency::curve::largest_levels);
    }
    return {};
}

}  // namespace

memparm default_master() {
    return defaults;
}

CommandLine parse_options(int argc, char **argv, memparm &master) {
    CommandLine line;
    for (int k = 1; k < argc && line.long_option.empty(); ++k) {
        if (is_long_option(argv[k])) {
            line.long_option = argv[k];
        }
    }
    Cursor c{argc, argv, 1, '\0', line};
    for (; c.at < argc; ++c.at) {
        if (c.argv[c.at][0] != '-') {
            continue;
        }
        c.letter = c.argv[c.at][1];
        if (!parse_one(c, master)) {
            break;
        }
    }
    return line;
}

std::string refusal(const memparm &m, const CommandLine &line) {
    if (line.help) {
        return {};
    }
    if (!line.long_option.empty()) {
        return "unknown option " + line.long_option + " (the options are a dash and one letter)";
    }
    if (line.missing_value != '\0') {
        return std::string("option -") + line.missing_value + " needs a value";
    }
    if (!selects_any(line.run.selector)) {
        int last_sweep = 0;
        for (int n = 0; n < test_count; ++n) {
            last_sweep = selects(every_test, n) ? n : last_sweep;
        }
        return "the test (-m) must be 0 to " + std::to_string(test_count - 1) + ", " +
               std::to_string(every_test) + " for the sweeps 0 to " + std::to_string(last_sweep) +
               ", or " + std::to_string(bandwidth_tests) + " for the bandwidth tests";
    }
    if (m.nProc < 1 || m.nProc > MAXPROC) {
        return "the number of processes (-p) must be 1 to " + std::to_string(MAXPROC);
    }
    if (line.run.curve_levels) {
        if (std::string why = curve_refusal(m, *line.run.curve_levels, line.run.selector);
            !why.empty()) {
            return why;
        }
    }
    if (gives(line.run.selector, Result::handover)) {
        if (std::string why = c2c::refusal(m, handover::processors()); !why.empty()) {
            return why;
        }
    }
    if (nrofrep < 1 || nrofrep > MAXREP) {
        return "the repetitions (-c) must be 1 to " + std::to_string(MAXREP);
    }
    if (m.mxstrds < 1) {
        return "the number of strides (-s) must be at least 1";
    }
    if (m.mxsize < 0 || m.mxsize > largest_exponent || m.minsize < 0 ||
        m.minsize > largest_exponent) {
        return "the working-set exponents (-n, -r) must be 0 to " +
               std::to_string(largest_exponent);
    }
    // A curve walks the largest set alone: -r is of no concern to it.
    if (!line.run.curve_levels && m.mxsize - m.minsize > NROWS - 2) {
        return "at most " + std::to_string(NROWS - 1) + " working-set sizes (-n minus -r at most " +
               std::to_string(NROWS - 2) + ")";
    }
    if (m.mxiters < 1 || m.mxiters > largest_iterations) {
        return "the base iteration count (-i) must be 1 to " + std::to_string(largest_iterations);
    }
    if (selects_any(line.run.selector, Result::latency) &&
        m.mxiters > latency::largest_iterations) {
        return "the base iteration count (-i) of the latency tests must be 1 to " +
               std::to_string(latency::largest_iterations) + ": each of a cell's samples lasts " +
               std::to_string(latency::sample_microseconds_per_iteration) +
               " microseconds per iteration";
    }
    if (line.run.seed && *line.run.seed > latency::largest_seed) {
        return "the seed (-S) must be a whole number from 0 to " +
               std::to_string(latency::largest_seed);
    }
    if (!(std::isfinite(tic) && tic >= smallest_rate)) {
        return "the clock rate (-t) must be a finite number of MHz, at least 1";
    }
    if (line.run.curve_levels) {
        // A set below one step of the chase has nothing to chase at any level.
        const std::uint64_t step =
            latency::curve::slot_bytes(line.run.selector, m, believed_line_bytes());
        if ((std::uint64_t{1} << m.mxsize) * 8 < step) {
            return "the chase's working set of 2^" + std::to_string(m.mxsize) +
                   " elements (-n) is smaller than one step of its chase, " + std::to_string(step) +
                   " bytes";
        }
    }
    return memory_refusal(m, line.run, physical_memory());
}

void exponents_to_sizes(memparm &master) {
    master.mxsize = 1 << master.mxsize;
    master.minsize = 1 << master.minsize;
}

void print_usage(const char *program, double rate) {
    std::printf("Usage: %s -m <mode> [-p] [-s] [-n] [-r] [-i] [-t] [-c] [-o] [-H] [-B] [-S] [-L]\n",
                program);
    for (const Test &t : tests) {
        std::printf(&t == &tests[0] ? "       -m <mode>    :   %d = %s\n"
                                    : "                        %d = %s\n",
                    number(t.id), t.usage);
    }
    for (const Selection &s : selections) {
        std::printf("                        %d = %s\n", s.selector, s.usage);
    }
    std::printf("       [-c <nofrep> ]   Default: %d\n", default_repetitions);
    std::printf("       [-p <nProc>  ]   Default: %d\n", defaults.nProc);
    std::printf("       [-s <mxstrds>]   Default: %d\n", defaults.mxstrds);
    std::printf("       [-n <mxsize> ]   Default: %d (%d Bytes)\n", defaults.mxsize,
                (1 << defaults.mxsize) * 8);
    std::printf("       [-r <minsize>]   Default: %d (%d Bytes)\n", defaults.minsize,
                (1 << defaults.minsize) * 8);
    std::printf("       [-i <mxiters>]   Default: %d\n", defaults.mxiters);
    std::printf("       [-o          ]   Reversed Output\n");
    std::printf("       [-H          ]   Huge Pages\n");
    std::printf("       [-B          ]   Bind Process k to the k-th Processor\n");
    std::printf("       [-S <seed>   ]   Seed of the Random Chains; Default: a Fresh One\n");
    std::printf("       [-L <levels> ]   Latency under Load: a Curve of 2 to %d Levels\n",
                latency::curve::largest_levels);
    std::printf("       [-t <tics/us>]   Default: %.2f\n", rate);
}

}  // namespace tidewell
