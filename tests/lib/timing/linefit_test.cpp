/*
 * Checks the least-squares helpers against hand-worked tables: for each set of points, the slope,
 * the intercept and both kinds of relative error (kind 0 the average, kind 1 the largest) must
 * match to within 1e-12. The other tests pin down NaN or non-finite results on degenerate input,
 * and the process exit on an unknown error kind.
 */
#include "linefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One row of the table: the points, and the four values expected from them.
struct Fit {
    const char *what;
    std::vector<double> x, y;
    double slope, intercept, average_error, largest_error;
};

TEST(LineFit, FitsAndMeasuresTheRelativeError) {
    const Fit fits[] = {
        {"exact line", {1, 2, 3}, {3, 5, 7}, 2.0, 1.0, 0.0, 0.0},
        // Predictions 5/3, 14/3, 23/3: relative errors 0.2, 1/7, 1/23.
        {"bent points", {1, 2, 3}, {2, 4, 8}, 3.0, -4.0 / 3, (0.2 + 1.0 / 7 + 1.0 / 23) / 3, 0.2},
        // Predictions -1.5, 0, 1.5: errors -1/3 (divided by a negative prediction), 1 (left
        // absolute at a prediction of 0) and 1/3.
        {"zero and negative predictions", {-1, 0, 1}, {-2, 1, 1}, 1.5, 0.0, 1.0 / 3, 1.0},
        // Every error negative: the largest never goes below 0.0.
        {"all predictions negative", {0, 1, 2}, {-1, 0, -1}, 0.0, -2.0 / 3, -2.0 / 3, 0.0},
    };
    for (const Fit &f : fits) {
        SCOPED_TRACE(f.what);
        // Copies the points out of the const table, so data() gives pointers to non-const doubles.
        auto x = f.x, y = f.y;
        int n = static_cast<int>(x.size());
        // For the exact line, (1,3), (2,5) and (3,7) lie on y = 2x + 1, so the slope is 2, the
        // intercept 1 and both errors 0.
        EXPECT_NEAR(ls_slope(x.data(), y.data(), n), f.slope, 1e-12);
        EXPECT_NEAR(ls_intercept(x.data(), y.data(), n), f.intercept, 1e-12);
        EXPECT_NEAR(ls_error(x.data(), y.data(), n, 0), f.average_error, 1e-12);
        EXPECT_NEAR(ls_error(x.data(), y.data(), n, 1), f.largest_error, 1e-12);
    }
}

TEST(LineFit, DegenerateInputGivesIeeeResults) {
    double none[1] = {0};
    // With no points the fit computes 0/0, which IEEE arithmetic turns into NaN.
    EXPECT_TRUE(std::isnan(ls_slope(none, none, 0)));
    EXPECT_TRUE(std::isnan(ls_intercept(none, none, 0)));
    EXPECT_TRUE(std::isnan(ls_error(none, none, 0, 0)));
    EXPECT_TRUE(std::isnan(ls_error(none, none, 0, 1)));
    EXPECT_TRUE(std::isnan(ls_error(none, none, 0, 2)));  // no point, so no kind examined

    // All x are equal, so the slope's denominator is zero and the results are infinite or NaN
    // rather than a failure.
    double x[] = {4, 4, 4}, y[] = {1, 2, 3};
    EXPECT_FALSE(std::isfinite(ls_slope(x, y, 3)));
    EXPECT_FALSE(std::isfinite(ls_intercept(x, y, 3)));
}

TEST(LineFit, RejectsAnUnknownErrorKind) {
    double x[] = {1, 2}, y[] = {1, 2};
    // ls_error runs in a death-test child; the anchored regex requires the message to be all of
    // stderr.
    EXPECT_EXIT(ls_error(x, y, 2, 2), testing::ExitedWithCode(1), "^Invalid error type: 2\n$");
    EXPECT_EXIT(ls_error(x, y, 2, -1), testing::ExitedWithCode(1), "^Invalid error type: -1\n$");
}

}  // namespace
