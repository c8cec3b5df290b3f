/*
 * Estimates the cycles per element of f. It measures f at `samples` counts spread between fraction
 * * n and n, fits a least-squares line through the (count, cycles) points, and returns its slope.
 * The intercept of that line is the fixed overhead, which is only printed. Each count is measured
 * through the `measure` seam, which is bestofk in the public entry points. The table and the
 * summary line go to `stream` according to verbosity.
 */
#include "elemcost.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bestofk_internal.h"
#include "die.h"
#include "elemcost_internal.h"
#include "linefit.h"

namespace {

// A fixed seed makes the random method choose the same counts on every run.
constexpr unsigned random_seed = 31415;

struct FreeDeleter {
    void operator()(double *p) const { std::free(p); }
};
using Samples = std::unique_ptr<double[], FreeDeleter>;

// A count that is not positive yields null instead of asking for zero samples.
Samples zeroed_samples(long count) {
    return Samples(count > 0 ? groundwork::timing::alloc_samples(count) : nullptr);
}

// Where sample i of `samples` lies between the smallest count (0) and the largest (1).
double position(int method, long i, long samples) {
    switch (method) {
        case 0:
            // One sample has no spacing: it takes the smallest count rather than 0 / 0.
            return samples > 1 ? static_cast<double>(i) / static_cast<double>(samples - 1) : 0.0;
        case 1:
            // Example: 2^30 - 1 maps to 1.0 and 0 maps to 0.0, so positions cover [0, 1].
            return static_cast<double>(random() % (1L << 30)) / 1073741823.0;
        default:
            groundwork::die(1, "Undefined sampling method %d\n", method);
    }
}

// Counts, measured cycles and the fitted line, one column per sample after a column for
// count 0.
void print_table(std::FILE *stream, const double x[], const double y[], long samples, double slope,
                 double intercept) {
    std::fprintf(stream, "Cnt\t0");
    for (long i = 0; i < samples; ++i)
        std::fprintf(stream, "\t%.0f", x[i]);
    std::fprintf(stream, "\nCycs.\t");
    for (long i = 0; i < samples; ++i)
        std::fprintf(stream, "\t%.2f", y[i]);
    // The first Interp. column is the fitted cycles at count 0, under the header's 0.
    std::fprintf(stream, "\nInterp.\t%.2f", intercept);
    for (long i = 0; i < samples; ++i)
        std::fprintf(stream, "\t%.2f", slope * x[i] + intercept);
    std::fprintf(stream, "\n");
}

}  // namespace

namespace groundwork::timing {

double find_elemcost_measured(measure_t measure, measured_fun_t f, long n, long samples,
                              std::FILE *stream, int method, long verbosity, double fraction) {
    Samples x = zeroed_samples(samples), y = zeroed_samples(samples);
    srandom(random_seed);
    for (long i = 0; i < samples; ++i) {
        double t = position(method, i, samples);
        // Example: n = 1000 and fraction 0.3 give nmin = 300; t = 0.5 then gives count 0.5 * 700 +
        // 300 = 650.
        auto nmin = static_cast<long>(static_cast<double>(n) * fraction);
        auto count =
            static_cast<long>(t * static_cast<double>(n - nmin) + static_cast<double>(nmin));
        x[i] = static_cast<double>(count);
        y[i] = measure(f, count);
        // A count under one cycle is reported but still goes into the fit.
        if (y[i] < 1.0)
            std::fprintf(stderr, "Got %.2f cycles for count %ld\n", y[i], count);
    }
    int points = static_cast<int>(samples);
    double slope = ls_slope(x.get(), y.get(), points);
    if (stream != nullptr) {
        double intercept = ls_intercept(x.get(), y.get(), points);
        if (verbosity > 1)
            print_table(stream, x.get(), y.get(), samples, slope, intercept);
        if (verbosity != 0) {
            // avgerr is the mean error relative to the fitted line, and maxerr is the largest.
            std::fprintf(stream, "elemcost\t%.2f\tovhd\t%.2f\tavgerr\t%.3f\tmaxerr\t%.3f\n", slope,
                         intercept, ls_error(x.get(), y.get(), points, 0),
                         ls_error(x.get(), y.get(), points, 1));
        }
    }
    return slope;
}

}  // namespace groundwork::timing

extern "C" double measure_function(measured_fun_t f, long count) {
    return bestofk(f, count);
}

extern "C" double find_elemcost_full(measured_fun_t f, long n, long samples, FILE *stream,
                                     int method, long verbosity, double fraction) {
    return groundwork::timing::find_elemcost_measured(measure_function, f, n, samples, stream,
                                                      method, verbosity, fraction);
}

extern "C" double find_elemcost(measured_fun_t f, long n) {
    // Default: 100 random counts between 0.3 n and n; verbosity 0 prints nothing.
    return find_elemcost_full(f, n, 100, stdout, 1, 0, 0.3);
}
