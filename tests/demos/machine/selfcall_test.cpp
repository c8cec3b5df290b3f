// selfcall: its two lines; the recursive routines at the edges of 64 bits, against
// references computed another way; and real calls in their machine code.
#include <bit>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"
#include "selfcall.h"

namespace {

TEST(Selfcall, PrintsThePowerAndTheParity) {
    demos::expect_run("selfcall", "2^4 --> 16\nparity(22) --> 1\n");
}

// The expected values are 2^n wrapped to 64 bits: n = 63 sets only the sign bit, giving LONG_MIN,
// and from n = 64 upward every bit has shifted out, giving 0.
TEST(SelfcallRoutines, RexpWrapsIn64Bits) {
    struct Case {
        unsigned long n;
        long expected;
    };
    const std::vector<Case> cases = {
        {0, 1}, {1, 2}, {10, 1024}, {62, 1L << 62}, {63, LONG_MIN}, {64, 0}, {200, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rexp(c.n), c.expected) << "n = " << c.n;
}

TEST(SelfcallRoutines, EvenAndOddCountOneBits) {
    // Edge values come first, then 200 draws from a generator with a fixed seed, so any failing
    // value repeats from run to run.
    std::vector<unsigned long> values = {0, 1, 7, 22, ULONG_MAX, 1UL << 63, ULONG_MAX - 1};
    std::mt19937_64 generator(3);
    for (int i = 0; i < 200; ++i)
        values.push_back(generator());
    for (unsigned long x : values) {
        // std::popcount gives the reference: 22 is 10110, which has three one bits, so odd must
        // give 1 and even must give 0.
        long odd_bits = std::popcount(x) % 2;
        EXPECT_EQ(odd(x), odd_bits) << "x = " << x;
        EXPECT_EQ(even(x), 1 - odd_bits) << "x = " << x;
    }
}

// parity takes an int, but it counts bits after widening to 64 with the sign copied; for example,
// INT_MAX keeps its 31 one bits and gives 1.
TEST(SelfcallRoutines, ParityCountsTheSignExtendedBits) {
    struct Case {
        int x;
        long expected;
    };
    // -1 has 64 one bits once widened; INT_MIN has 33 and -2 has 63.
    const std::vector<Case> cases = {
        {0, 0}, {1, 1}, {22, 1}, {3, 0}, {-1, 0}, {-2, 1}, {INT_MIN, 1}, {INT_MAX, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parity(c.x), c.expected) << "x = " << c.x;
}

TEST(SelfcallCode, RecursionsMakeRealCallsAndReturnThroughThem) {
    struct Routine {
        std::string name;
        std::vector<std::string> callees;
    };
    // Each routine is listed with the routines it must reach through a call instruction; parity
    // reaches only odd.
    const std::vector<Routine> routines = {
        {"rexp", {"rexp"}},
        {"even", {"even", "odd"}},
        {"odd", {"odd", "even"}},
        {"parity", {"odd"}},
    };
    const std::string binary = support::bin_path("selfcall");
    for (const auto &routine : routines) {
        SCOPED_TRACE(routine.name);
        auto code = support::disassemble(binary, routine.name);
        for (const auto &callee : {"rexp", "even", "odd"}) {
            // A jump into any of the three routines would be a call turned into a branch, so every
            // routine must show none before its real calls are checked.
            EXPECT_FALSE(support::jumps_to(code, callee)) << support::listing(code);
        }
        for (const auto &callee : routine.callees) {
            EXPECT_TRUE(support::calls(code, callee)) << callee << "\n" << support::listing(code);
        }
    }
}

}  // namespace
