/*
 * Fits a least-squares line through n points using closed formulas over four sums. Each public
 * call refits from scratch. ls_error measures how far each point lies from that line, relative to
 * the line's prediction, and averages those errors or takes the largest.
 */
#include "linefit.h"

#include <cmath>

#include "die.h"

namespace {

struct Sums {
    double x = 0.0, y = 0.0, xx = 0.0, xy = 0.0;
};

Sums ls_stats(const double x[], const double y[], int n) {
    Sums s;
    for (int i = 0; i < n; ++i) {
        s.x += x[i];
        s.y += y[i];
        s.xx += x[i] * x[i];
        s.xy += x[i] * y[i];
    }
    return s;
}

struct Line {
    double slope, intercept;
};

Line fit(const double x[], const double y[], int n) {
    Sums s = ls_stats(x, y, n);
    double count = n;
    double d = count * s.xx - s.x * s.x;
    // Example: points (1,3) and (2,5) give sums 3, 8, 5 and 13, so d = 1, slope = 2 and intercept
    // = 40 - 39 = 1, which is y = 2x + 1.
    return {(count * s.xy - s.x * s.y) / d, (s.xx * s.y - s.x * s.xy) / d};
}

}  // namespace

extern "C" double ls_slope(double x[], double y[], int n) {
    return fit(x, y, n).slope;
}

extern "C" double ls_intercept(double x[], double y[], int n) {
    return fit(x, y, n).intercept;
}

extern "C" double ls_error(double x[], double y[], int n, int kind) {
    Line line = fit(x, y, n);
    double total = 0.0, divisor = 0.0;
    for (int i = 0; i < n; ++i) {
        double prediction = line.slope * x[i] + line.intercept;
        double error = std::fabs(y[i] - prediction);
        // Where the line predicts 0, the absolute error is kept unscaled.
        if (prediction != 0.0)
            error /= prediction;
        switch (kind) {
            case 0:
                total += error;
                divisor += 1.0;
                break;
            case 1:
                // Kind 1 keeps the running maximum; with the divisor at 1 the result is that
                // maximum.
                if (error > total)
                    total = error;
                divisor = 1.0;
                break;
            default:
                groundwork::die(1, "Invalid error type: %d\n", kind);
        }
    }
    return total / divisor;
}
