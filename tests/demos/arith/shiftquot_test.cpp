// Division by shifting against the division operator, and shiftquot's lines.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "program.h"
#include "shiftquot.h"

namespace {

// The list starts with fixed edge dividends: both ends of int and values around multiples of 8 and
// 16. It then adds 20000 pseudo-random values from a fixed seed, so every run checks the same
// list.
std::vector<int> dividends() {
    std::vector<int> values{0,  1,  -1,  7,   -7,  8,       -8,      9,           -9,
                            15, 16, -15, -16, -17, INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX - 7};
    std::mt19937 gen(3);
    for (int i = 0; i < 20000; i++)
        values.push_back(static_cast<int>(gen()));
    return values;
}

TEST(ShiftquotDiv, RoundsTowardZeroLikeDivision) {
    for (int x : dividends()) {
        ASSERT_EQ(div8(x), x / 8) << x;
        ASSERT_EQ(div16(x), x / 16) << x;
        for (int k = 0; k < 32; k++) {
            // The quotient is formed in long long because 1 << 31 does not fit in int. For x =
            // INT_MIN and k = 31 it is -1.
            const long long quotient = static_cast<long long>(x) / (1LL << k);
            ASSERT_EQ(div2k(x, k), quotient) << x << " / 2^" << k;
            // The count is taken modulo 32, as the shift instruction takes it.
            ASSERT_EQ(div2k(x, k + 32), quotient) << x << " / 2^" << k + 32;
        }
    }
    // Both results show truncation toward zero: -9 / 8 gives -1, not the -2 that a plain
    // arithmetic shift of -9 by 3 would give.
    EXPECT_EQ(div2k(-9, 3), -1);
    EXPECT_EQ(div2k(9, 3), 1);
}

TEST(ShiftquotProgram, OneLinePerArgument) {
    // The arguments show how the program parses its input: 0x80000000 comes out as the minimum
    // int, 4294967295 as -1 and x as 0. Each argument prints one line, in order.
    const support::Outcome r =
        support::run_program("shiftquot", {"-9", "17", "-1", "0x80000000", "4294967295", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(support::lines(r.out), (std::vector<std::string>{
                                         "x = -9, x/8 = -1, x/16 = 0",
                                         "x = 17, x/8 = 2, x/16 = 1",
                                         "x = -1, x/8 = 0, x/16 = 0",
                                         "x = -2147483648, x/8 = -268435456, x/16 = -134217728",
                                         "x = -1, x/8 = 0, x/16 = 0",
                                         "x = 0, x/8 = 0, x/16 = 0",
                                     }));
    const support::Outcome none = support::run_program("shiftquot");
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.status, 0);
}

}  // namespace
