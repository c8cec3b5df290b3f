// The pairs come from the affinity mask; a pair of this machine's processors gives a figure,
// and anything that cannot be measured gives a reason instead of a figure.
#include "handover.h"

#include <sched.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rates.h"

namespace {

namespace handover = tidewell::handover;

// Builds count values starting at from and stepping by step; numbers(1, 64, 2) gives 1, 3, ...,
// 127, which is the first 64 of the 80 odd values in every_other_beyond_64.
std::vector<int> numbers(int from, int count, int step) {
    std::vector<int> v;
    for (int k = 0; k < count; ++k) {
        v.push_back(from + k * step);
    }
    return v;
}

// One mask handed to first_processors, with the list it must keep.
struct MaskCase {
    const char *name;
    std::vector<int> mask;
    std::vector<int> kept;
};

void PrintTo(const MaskCase &c, std::ostream *os) {
    *os << c.name;
}

class FirstProcessors : public ::testing::TestWithParam<MaskCase> {};

// The cases require the mask's order to be kept and the list to be cut at 64 entries: hundred
// keeps 0..63, and an empty mask gives an empty list.
TEST_P(FirstProcessors, AreTheMasksFirstSixtyFourInItsOrder) {
    EXPECT_EQ(handover::first_processors(GetParam().mask), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FirstProcessors,
    ::testing::Values(MaskCase{"empty", {}, {}}, MaskCase{"two_apart", {3, 7}, {3, 7}},
                      MaskCase{"exactly_64", numbers(0, 64, 1), numbers(0, 64, 1)},
                      MaskCase{"hundred", numbers(0, 100, 1), numbers(0, 64, 1)},
                      MaskCase{"every_other_beyond_64", numbers(1, 80, 2), numbers(1, 64, 2)}),
    [](const auto &info) { return std::string(info.param.name); });

// Lists this process's affinity mask in ascending order, scanning every slot up to CPU_SETSIZE; a
// failing sched_getaffinity records a failure and yields the zeroed set, so the list can be empty.
std::vector<int> own_mask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

// processors() must be the first processors of the caller's own mask, so the pairs come from the
// mask and not from the machine's processor count.
TEST(HandoverProcessors, AreTheFirstOfThisProcesssMask) {
    const std::vector<int> cpus = handover::processors();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(cpus, handover::first_processors(own_mask()));
}

// A measured clock rate with few, short samples (8 of 20 us each), so that each pair measures
// quickly while still going through the real measurement.
handover::Settings quick() {
    handover::Settings s;
    s.tsc_mhz = groundwork::platform::measured_tsc_mhz(5.0);
    s.samples = 8;
    s.sample_us = 20;
    return s;
}

// The mask is read before both directions are measured and compared afterwards, so measure_pair
// must put back any affinity it changes on the calling thread.
TEST(HandoverPair, BothWaysGivePositiveFiguresAndLeaveTheCallersMaskAlone) {
    const std::vector<int> cpus = handover::processors();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "a hand-over needs two processors; this process has one";
    }
    const std::vector<int> before = own_mask();
    for (const auto &[from, to] : {std::pair{cpus[0], cpus[1]}, std::pair{cpus[1], cpus[0]}}) {
        const handover::Measured m = handover::measure_pair(from, to, quick());
        ASSERT_TRUE(m.ok()) << from << " to " << to << ": " << m.failure;
        EXPECT_TRUE(std::isfinite(m.ns)) << from << " to " << to;
        EXPECT_GT(m.ns, 0.0) << from << " to " << to;
    }
    EXPECT_EQ(own_mask(), before);
}

TEST(HandoverMatrix, HasEveryOrderedPairAndAZeroDiagonal) {
    std::vector<int> cpus = handover::processors();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "a hand-over needs two processors; this process has one";
    }
    // At most three processors keeps the matrix to nine cells, six of them measured.
    cpus.resize(std::min<std::size_t>(cpus.size(), 3));
    const handover::Matrix m = handover::measure_matrix(cpus, quick());
    ASSERT_TRUE(m.ok()) << m.failure;
    ASSERT_EQ(m.cpus, cpus);
    // ns holds n * n figures, read through at(i, j); with three processors that is 9 values.
    ASSERT_EQ(m.ns.size(), cpus.size() * cpus.size());
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        for (std::size_t j = 0; j < cpus.size(); ++j) {
            if (i == j) {
                EXPECT_EQ(m.at(i, j), 0.0);
            } else {
                EXPECT_TRUE(std::isfinite(m.at(i, j)) && m.at(i, j) > 0) << i << " to " << j;
            }
        }
    }
}

// A processor past the mask's last one is outside it, whatever the machine.
int outside() {
    // own_mask is ascending, so one past its last entry is outside the mask; this needs a
    // non-empty mask.
    return own_mask().back() + 1;
}

struct Refusal {
    const char *name;
    int from, to;  // -2 for the first processor of the mask, -3 for one outside it
    handover::Settings settings;
    std::string failure;  // "%" stands for the processor outside the mask
};

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

class HandoverRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(HandoverRefusal, GivesTheReasonAndNoFigure) {
    const Refusal &r = GetParam();
    // -2 and -3 are replaced by processors from the mask; any other number, such as -1 in the
    // negative case, is passed through unchanged.
    auto cpu = [](int k) { return k == -2 ? own_mask().front() : k == -3 ? outside() : k; };
    std::string failure = r.failure;
    // Only the first '%' is replaced; with outside() equal to 8, "processor % is not..." becomes
    // "processor 8 is not...".
    if (const std::size_t at = failure.find('%'); at != std::string::npos) {
        failure.replace(at, 1, std::to_string(outside()));
    }
    const handover::Measured m = handover::measure_pair(cpu(r.from), cpu(r.to), r.settings);
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.failure, failure);
    // A refusal must also leave ns at exactly zero, not at some partial figure.
    EXPECT_EQ(m.ns, 0.0);
}

constexpr handover::Settings rate(double mhz) {
    handover::Settings s;
    s.tsc_mhz = mhz;
    s.samples = 2;
    s.sample_us = 10;
    return s;
}

// no_clock_rate, rate_not_a_number and both sample cases all aim at a processor outside the mask
// yet expect the settings' reason, so the settings are checked before the pair. The
// designated-initializer cases set one field to zero and leave the rest at Settings' defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverRefusal,
    ::testing::Values(
        Refusal{"to_outside_the_mask", -2, -3, rate(1000),
                "processor % is not in the affinity mask"},
        Refusal{"from_outside_the_mask", -3, -2, rate(1000),
                "processor % is not in the affinity mask"},
        Refusal{"negative", -1, -2, rate(1000), "processor -1 is not in the affinity mask"},
        Refusal{"no_clock_rate", -2, -3, rate(0),
                "no clock rate to turn the counter's ticks into time"},
        Refusal{"rate_not_a_number", -2, -3, rate(NAN),
                "no clock rate to turn the counter's ticks into time"},
        Refusal{"no_samples", -2, -3, {.tsc_mhz = 1000, .samples = 0}, "no samples to take"},
        Refusal{
            "no_sample_length", -2, -3, {.tsc_mhz = 1000, .sample_us = 0}, "no samples to take"}),
    [](const auto &info) { return std::string(info.param.name); });

// The same processor at both ends gets its own reason, which names that processor.
TEST(HandoverRefusal, ToItselfNamesTheProcessor) {
    const int cpu = own_mask().front();
    EXPECT_EQ(handover::measure_pair(cpu, cpu, rate(1000)).failure,
              "processor " + std::to_string(cpu) + " hands nothing over to itself");
}

// The matrix stops at the first pair without a figure and names it.
TEST(HandoverMatrix, StopsAtAPairThatFailsAndNamesIt) {
    const int first = own_mask().front();
    // The pair from first to outside() fails, and its reason is prefixed with "from processor A to
    // processor B: ".
    const handover::Matrix m = handover::measure_matrix({first, outside()}, rate(1000));
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.failure, "from processor " + std::to_string(first) + " to processor " +
                             std::to_string(outside()) + ": processor " +
                             std::to_string(outside()) + " is not in the affinity mask");
}

}  // namespace
