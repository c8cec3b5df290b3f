#include "elemcost.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asan_options.h"
#include "capture.h"
#include "clock.h"
#include "elemcost_internal.h"
#include "program.h"

namespace {

// Counts in the order they were measured.
std::vector<long> measured;

void unused(long) {}

// A function whose cost is exactly 5 cycles per element plus 40 per call.
double five_per_element(measured_fun_t, long count) {
    measured.push_back(count);
    return 5.0 * static_cast<double>(count) + 40.0;
}

double half_a_cycle(measured_fun_t, long count) {
    measured.push_back(count);
    return 0.5;
}

struct Report {
    double slope;
    std::string text;
};

// What `print` writes into the stream it is given.
template <typename Print>
std::string printed(Print print) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    print(stream);
    std::fclose(stream);
    std::string result(text);
    std::free(text);
    return result;
}

// find_elemcost with a known cost, printing into a string.
Report report(long n, long samples, int method, long verbosity, double fraction,
              groundwork::timing::measure_t measure = five_per_element) {
    measured.clear();
    Report r{};
    r.text = printed([&](std::FILE *stream) {
        r.slope = groundwork::timing::find_elemcost_measured(measure, unused, n, samples, stream,
                                                             method, verbosity, fraction);
    });
    return r;
}

const char *const summary_of_five = "elemcost\t5.00\tovhd\t40.00\tavgerr\t0.000\tmaxerr\t0.000\n";

TEST(ElemCost, EvenlySpacedCountsWithTheTable) {
    Report r = report(100, 3, 0, 2, 0.5);
    EXPECT_EQ(measured, (std::vector<long>{50, 75, 100}));
    EXPECT_NEAR(r.slope, 5.0, 1e-9);
    EXPECT_EQ(r.text,
              "Cnt\t0\t50\t75\t100\n"
              "Cycs.\t\t290.00\t415.00\t540.00\n"
              "Interp.\t40.00\t290.00\t415.00\t540.00\n" +
                  std::string(summary_of_five));
}

TEST(ElemCost, VerbosityChoosesWhatIsPrinted) {
    struct {
        long verbosity;
        std::string text;
    } cases[] = {{0, ""}, {1, summary_of_five}, {-1, summary_of_five}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verbosity);
        EXPECT_EQ(report(100, 3, 0, c.verbosity, 0.5).text, c.text);
    }
    measured.clear();
    EXPECT_NEAR(groundwork::timing::find_elemcost_measured(five_per_element, unused, 100, 3,
                                                           nullptr, 0, 2, 0.5),
                5.0, 1e-9);
    EXPECT_EQ(measured.size(), 3u);
}

TEST(ElemCost, RandomCountsAreTheSameOnEveryCall) {
    Report first = report(1000, 100, 1, 0, 0.3);
    std::vector<long> counts = measured;
    ASSERT_EQ(counts.size(), 100u);
    for (long c : counts) {
        EXPECT_GE(c, 300);
        EXPECT_LE(c, 1000);
    }
    EXPECT_NE(counts.front(), counts.back());
    EXPECT_NEAR(first.slope, 5.0, 1e-9);
    srandom(1);  // whatever the generator did meanwhile
    report(1000, 100, 1, 0, 0.3);
    EXPECT_EQ(measured, counts);
}

TEST(ElemCost, NoSamplesMeasureNothing) {
    Report r = report(100, 0, 0, 2, 0.5);
    EXPECT_TRUE(measured.empty());
    EXPECT_TRUE(std::isnan(r.slope));
    auto lines = support::lines(r.text);
    ASSERT_EQ(lines.size(), 4u) << r.text;
    EXPECT_EQ(lines[0], "Cnt\t0");
    EXPECT_EQ(lines[1], "Cycs.\t");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Interp.\t-?nan"))) << lines[2];
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex("elemcost\t-?nan\tovhd\t-?nan\tavgerr\t-?nan\tmaxerr\t-?nan")))
        << lines[3];
    // The method is examined as each sample is taken: with none, not at all.
    EXPECT_TRUE(std::isnan(report(100, 0, 7, 0, 0.5).slope));
}

TEST(ElemCost, ASingleEvenlySpacedSampleSitsAtTheSmallestCount) {
    Report r = report(100, 1, 0, 2, 0.5);
    EXPECT_EQ(measured, std::vector<long>{50});
    EXPECT_TRUE(std::isnan(r.slope));
    EXPECT_EQ(support::lines(r.text)[0], "Cnt\t0\t50");
}

TEST(ElemCost, WarnsAboutMeasurementsBelowOneCycle) {
    support::Capture err(STDERR_FILENO);
    report(100, 2, 0, 0, 0.5, half_a_cycle);
    EXPECT_EQ(err.text(), "Got 0.50 cycles for count 50\nGot 0.50 cycles for count 100\n");
}

TEST(ElemCost, EndsTheProcessOnAnUndefinedMethodOrWithoutMemory) {
    EXPECT_EXIT(report(100, 1, 7, 0, 0.5), testing::ExitedWithCode(1),
                "^Undefined sampling method 7\n$");
    EXPECT_EXIT(report(100, LONG_MAX / 4, 0, 0, 0.5), testing::ExitedWithCode(1),
                // The last line: AddressSanitizer, where it is built in, warns first.
                "Fatal error.  Malloc returned null when trying to hold 2305843009213693951 "
                "samples\n$");
}

// A fixed amount of dependent work per element.
void chain(long n) {
    static volatile unsigned long sink;
    unsigned long x = sink | 1;
    for (long i = 0; i < n; ++i) {
        for (int j = 0; j < 8; ++j)
            x = x * 2862933555777941757UL + 3037000493UL;
    }
    sink = x;
}

TEST(ElemCost, PublicFinderMeasuresRandomCountsQuietly) {
    gverbose = 0;
    static std::vector<long> counts;
    counts.clear();
    support::Capture out(STDOUT_FILENO);
    double slope = find_elemcost(
        [](long n) {
            if (counts.empty() || counts.back() != n)
                counts.push_back(n);
            chain(n);
        },
        1000);
    EXPECT_EQ(out.text(), "");
    EXPECT_GT(slope, 0.0);
    EXPECT_GE(counts.size(), 90u);  // a count drawn twice in a row shows as one
    for (long c : counts) {
        EXPECT_GE(c, 300);
        EXPECT_LE(c, 1000);
    }
}

// The slope of the fitted line against the same cost measured directly, as the difference
// between two counts: both made now, so a busy machine slows both alike. The band is wide
// on purpose: it catches a slope on the wrong scale (per call, per two elements, the
// intercept taken for the slope), not the last percent, which a shared machine and the
// sanitizers' instrumentation blur; bench/elemcost-vs-gbench.sh measures the accuracy. Up
// to three tries, since a noisy neighbour may still disturb one measurement. The summary
// line of the last try is shown: the figures of this machine.
TEST(ElemCost, SlopeAgreesWithADirectMeasurement) {
    gverbose = 0;
    constexpr long small = 20000, large = 80000;
    constexpr double scale_band = 0.35;
    double slope = 0, direct = 0;
    std::string summary;
    for (int attempt = 0; attempt < 3; ++attempt) {
        summary = printed([&](std::FILE *stream) {
            slope = find_elemcost_full(chain, large, 20, stream, 0, 1, 0.25);
        });
        direct = (measure_function(chain, large) - measure_function(chain, small)) /
                 static_cast<double>(large - small);
        if (std::fabs(slope - direct) <= scale_band * direct)
            break;
    }
    EXPECT_NEAR(slope, direct, scale_band * direct);
    std::printf("%s(directly: %.2f cycles/element)\n", summary.c_str(), direct);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        summary, m,
        std::regex(
            R"(elemcost\t(\d+\.\d\d)\tovhd\t-?\d+\.\d\d\tavgerr\t-?\d\.\d{3}\tmaxerr\t\d\.\d{3}\n)")))
        << summary;
    EXPECT_NEAR(std::stod(m[1]), slope, 0.005 + 1e-9);
}

}  // namespace
