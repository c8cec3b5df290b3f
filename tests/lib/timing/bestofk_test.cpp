#include "bestofk.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "asan_options.h"
#include "bestofk_internal.h"
#include "capture.h"
#include "clock.h"

namespace {

// Samples handed out in order by the scripted sampler, and how many it has handed out.
std::vector<double> script;
size_t drawn = 0;
long calls_of_f = 0;

void counted(long) {
    ++calls_of_f;
}

double scripted(measured_fun_t f, long param) {
    f(param);
    return drawn < script.size() ? script[drawn++] : (++drawn, 0.0);
}

class BestOfK : public testing::Test {
  protected:
    void SetUp() override {
        set_bestofk_k(3);
        set_bestofk_maxsamples(20);
        set_bestofk_epsilon(0.01);
        set_bestofk_clear_cache(0);
        set_bestofk_cache_sizee(0x80000);
        set_bestofk_cache_block(32);
        drawn = 0;
        calls_of_f = 0;
    }

    double measure(std::vector<double> samples) {
        script = std::move(samples);
        return groundwork::timing::bestofk_sampled(counted, 0, scripted);
    }
};

struct Case {
    const char *what;
    long k, maxsamples;
    std::vector<double> samples;
    double result;
    size_t drawn;
};

std::vector<double> widening(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(1000.0 - 30.0 * i);
    return v;
}

TEST_F(BestOfK, KeepsTheKSmallestUntilTheyAgree) {
    const Case cases[] = {
        // 100, 101, 120 do not agree; the fourth sample replaces 120 and they do.
        {"converges at the fourth", 3, 20, {100, 120, 101, 100.5, 50}, 100, 4},
        {"never agree", 3, 20, widening(25), 1000.0 - 30.0 * 19, 20},
        {"maxsamples below K", 3, 2, {100, 50, 10}, 50, 2},
        {"K of one", 1, 20, {70, 10}, 70, 1},
        {"equal samples agree", 3, 20, {100, 100, 100, 1}, 100, 3},
        // Non-positive samples are neither kept nor counted towards maxsamples.
        {"non-positive samples are discarded", 3, 3, {0, 100, -5, 300, 200, 1}, 100, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_bestofk_k(c.k);
        set_bestofk_maxsamples(c.maxsamples);
        drawn = 0;
        calls_of_f = 0;
        EXPECT_EQ(measure(c.samples), c.result);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(calls_of_f, static_cast<long>(c.drawn));
    }
}

TEST_F(BestOfK, GivesUpOnSamplesThatAreNeverPositive) {
    support::Capture err(STDERR_FILENO);
    double result = measure({150});
    EXPECT_EQ(err.text(), "bestofk: gave up after 100000 samples of no positive duration\n");
    EXPECT_EQ(result, 150);
    EXPECT_EQ(drawn, 100001u);

    support::Capture err_again(STDERR_FILENO);
    EXPECT_EQ(measure({}), 0.0);
    EXPECT_NE(err_again.text(), "");
}

TEST_F(BestOfK, RejectsKBelowOneAndKeepsTheOldK) {
    for (long k : {0L, -4L, LONG_MIN}) {
        errno = 0;
        EXPECT_EQ(set_bestofk_k(k), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    // Still K = 3: three samples within 1% end the measurement.
    EXPECT_EQ(measure({100, 100.5, 101, 1}), 100);
    EXPECT_EQ(drawn, 3u);
}

// What the measured function does to the settings, in the table below.
void (*inside_f)() = nullptr;

void counted_and_meddling(long) {
    ++calls_of_f;
    inside_f();
}

// Words read by clearing during `measure`: every word of the buffer holds 1.
template <typename Measure>
long words_cleared_by(Measure measure) {
    long before = groundwork::timing::cache_sink();
    measure();
    return groundwork::timing::cache_sink() - before;
}

// A setter called by the measured function (or by anything it calls) takes effect at the
// next measurement: the one in progress keeps the K, the bounds and the clearing it started
// with, and its buffers stay the size they were made for. Before, a larger K written from
// inside f sent the samples past the end of their array.
TEST_F(BestOfK, SettingsChangedDuringAMeasurementWaitForTheNext) {
    const std::vector<double> converges_at_four = {100, 120, 101, 100.5, 50};
    const std::vector<double> all_equal(20, 100.0);
    struct Row {
        const char *what;
        void (*inside)();
        std::vector<double> next_samples;  // and what the next measurement then does
        double next_result;
        size_t next_drawn;
        long next_words_per_sample;
    } rows[] = {
        {"K raised", [] { set_bestofk_k(64); }, all_equal, 100, 20, 4096 / 32},
        {"K lowered", [] { set_bestofk_k(1); }, converges_at_four, 100, 1, 4096 / 32},
        {"K raised and lowered",
         [] {
             set_bestofk_k(1000);
             set_bestofk_k(2);
         },
         {100, 100.5},
         100,
         2,
         4096 / 32},
        {"maxsamples", [] { set_bestofk_maxsamples(1); }, converges_at_four, 100, 1, 4096 / 32},
        {"epsilon", [] { set_bestofk_epsilon(0.5); }, converges_at_four, 100, 3, 4096 / 32},
        {"clearing stride", [] { set_bestofk_cache_block(1024); }, converges_at_four, 100, 4,
         4096 / 1024},
        {"clearing buffer shrunk", [] { set_bestofk_cache_sizee(64); }, converges_at_four, 100, 4,
         64 / 32},
        {"clearing buffer grown", [] { set_bestofk_cache_sizee(65536); }, converges_at_four, 100, 4,
         65536 / 32},
        {"clearing off", [] { set_bestofk_clear_cache(0); }, converges_at_four, 100, 4, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        set_bestofk_cache_sizee(4096);
        set_bestofk_clear_cache(1);
        inside_f = row.inside;
        script = converges_at_four;
        double result = 0;
        long words = words_cleared_by([&] {
            result = groundwork::timing::bestofk_sampled(counted_and_meddling, 0, scripted);
        });
        EXPECT_EQ(result, 100);
        EXPECT_EQ(drawn, 4u);
        EXPECT_EQ(words, 4 * (4096 / 32));

        inside_f = [] {};
        drawn = 0;
        script = row.next_samples;
        words = words_cleared_by([&] {
            result = groundwork::timing::bestofk_sampled(counted_and_meddling, 0, scripted);
        });
        EXPECT_EQ(result, row.next_result);
        EXPECT_EQ(drawn, row.next_drawn);
        EXPECT_EQ(words, static_cast<long>(row.next_drawn) * row.next_words_per_sample);
    }
}

// Measuring from inside a measurement is outside the contract (both would time the same
// clock), but it leaves the outer measurement's samples intact.
TEST_F(BestOfK, AMeasurementInsideTheMeasuredFunctionLeavesTheOuterOneIntact) {
    gverbose = 0;
    inside_f = [] { bestofk(counted, 0); };
    script = {100, 120, 101, 100.5, 50};
    EXPECT_EQ(groundwork::timing::bestofk_sampled(counted_and_meddling, 0, scripted), 100);
    EXPECT_EQ(drawn, 4u);
}

TEST_F(BestOfK, MeasuresARealFunction) {
    gverbose = 0;
    auto work = [](long n) {
        static volatile long sink;
        for (long i = 0; i < n; ++i)
            sink = sink + i;
    };
    double cycles = bestofk(work, 100000);
    EXPECT_GT(cycles, 0.0);
    calls_of_f = 0;
    bestofk(counted, 0);
    EXPECT_GE(calls_of_f, 3);
}

// Words read by one clearing: every word of the buffer holds 1.
long words_read_by_clear() {
    long before = groundwork::timing::cache_sink();
    groundwork::timing::clear();
    return groundwork::timing::cache_sink() - before;
}

TEST_F(BestOfK, ClearingReadsOneWordPerBlock) {
    EXPECT_EQ(words_read_by_clear(), 1 << 14);
    set_bestofk_cache_sizee(4096);
    EXPECT_EQ(words_read_by_clear(), 4096 / 32);
    ASSERT_EQ(set_bestofk_cache_block(64), 0);
    EXPECT_EQ(words_read_by_clear(), 4096 / 64);
    ASSERT_EQ(set_bestofk_cache_block(15), 0);  // used in whole words: one word
    EXPECT_EQ(words_read_by_clear(), 4096 / 8);
    set_bestofk_cache_sizee(7);
    EXPECT_EQ(words_read_by_clear(), 0);
}

TEST_F(BestOfK, RejectsAStrideBelowOneWordAndKeepsTheOldStride) {
    for (uint64_t stride : {0, 1, 7}) {
        errno = 0;
        EXPECT_EQ(set_bestofk_cache_block(stride), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(words_read_by_clear(), 0x80000 / 32);
}

TEST_F(BestOfK, ReplacesTheBufferOnlyWhenTheSizeChanges) {
    groundwork::timing::clear();
    const long *buffer = groundwork::timing::cache_buffer();
    ASSERT_NE(buffer, nullptr);
    set_bestofk_cache_sizee(0x80000);
    EXPECT_EQ(groundwork::timing::cache_buffer(), buffer);
    set_bestofk_cache_sizee(8192);
    EXPECT_EQ(groundwork::timing::cache_buffer(), nullptr);
    EXPECT_EQ(words_read_by_clear(), 8192 / 32);
    EXPECT_NE(groundwork::timing::cache_buffer(), nullptr);
}

TEST_F(BestOfK, ClearsBeforeEverySampleWhenAsked) {
    set_bestofk_cache_sizee(4096);
    set_bestofk_clear_cache(1);
    long before = groundwork::timing::cache_sink();
    measure({100, 0, 100, 100});
    EXPECT_EQ(groundwork::timing::cache_sink() - before, 4 * (4096 / 32));
}

TEST_F(BestOfK, CompensationDoesNotChangeTheSampling) {
    set_bestofk_compensate(1);
    EXPECT_EQ(measure({100, 120, 101, 100.5, 50}), 100);
    EXPECT_EQ(drawn, 4u);
    set_bestofk_compensate(0);
}

TEST_F(BestOfK, EndsTheProcessWhenMemoryRunsOut) {
    EXPECT_EXIT(
        {
            set_bestofk_k(LONG_MAX);
            measure({1});
        },
        testing::ExitedWithCode(1),
        "^Fatal error.  Malloc returned null when trying to hold 9223372036854775807 samples\n$");
    EXPECT_EXIT(
        {
            set_bestofk_cache_sizee(uint64_t{1} << 62);
            groundwork::timing::clear();
        },
        // The last line: AddressSanitizer, where it is built in, warns first.
        testing::ExitedWithCode(1),
        "Fatal error.  Malloc returned null when trying to clear cache\n$");
}

}  // namespace
