// The 8-bit and 32-bit overflow tests against the compiler's overflow builtins, and
// ovfcompare's one line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "ovfcompare.h"
#include "program.h"

namespace {

// The builtin forms the exact product and reports whether storing it in int8_t would lose it;
// negating that gives 1 when the product fits. For example, 16 * 8 = 128 gives 0, while -16 * 8 =
// -128 gives 1.
int fits8(int x, int y) {
    int8_t product;
    return !__builtin_mul_overflow(x, y, &product);
}

int fits32(int x, int y) {
    int product;
    return !__builtin_mul_overflow(x, y, &product);
}

// All 256 × 256 operand pairs are tried. ASSERT stops at the first disagreement rather than
// reporting thousands of them.
TEST(OvfcompareChecks, EightBitTestsOverEveryPair) {
    for (int x = SCHAR_MIN; x <= SCHAR_MAX; x++) {
        for (int y = SCHAR_MIN; y <= SCHAR_MAX; y++) {
            const auto cx = static_cast<signed char>(x), cy = static_cast<signed char>(y);
            const int fits = fits8(x, y);
            ASSERT_EQ(test_cmult_ok(cx, cy), fits) << x << " * " << y;
            ASSERT_EQ(cmult_ok(cx, cy), fits) << x << " * " << y;
            ASSERT_EQ(cmult_ok2(cx, cy), fits) << x << " * " << y;
            // One comparison for every sign combination holds only for y <= 0.
            if (y <= 0) {
                ASSERT_EQ(cmult_ok3(cx, cy), fits) << x << " * " << y;
            }
        }
    }
    // -128 * 2 = -256 lies outside the 8-bit range: the exact check says 0 while cmult_ok3 says 1.
    // This is why the loop above compares cmult_ok3 only for y <= 0.
    EXPECT_EQ(cmult_ok3(-128, 2), 1);
    EXPECT_EQ(test_cmult_ok(-128, 2), 0);
}

TEST(OvfcompareChecks, BadEightBitTestPassesEveryProductByMinus128) {
    for (int x = SCHAR_MIN; x <= SCHAR_MAX; x++) {
        const auto cx = static_cast<signed char>(x);
        EXPECT_EQ(bad_cmult_ok(cx, SCHAR_MIN), 1) << x;
        // Against -128, only x = 0 (product 0) and x = 1 (product -128) fit. x = -1 already gives
        // 128, one past SCHAR_MAX, yet bad_cmult_ok must still give 1.
        EXPECT_EQ(test_cmult_ok(cx, SCHAR_MIN), x == 0 || x == 1) << x;
    }
}

// Includes the pairs whose quotient check would divide INT_MIN by -1.
TEST(OvfcompareChecks, ThirtyTwoBitTestsMatchTheBuiltin) {
    // 46340² = 2147395600 fits, but 46341² = 2147488281 exceeds INT_MAX. 2^30 * 2 overflows, while
    // 2^30 * -2 = INT_MIN fits. 65536 * 65536 = 2^32 overflows.
    const int edges[] = {0,       1,           -1,         2,          -2,      46340,
                         46341,   -46341,      65535,      65536,      INT_MAX, INT_MAX - 1,
                         INT_MIN, INT_MIN + 1, 1073741824, -1073741824};
    std::vector<std::pair<int, int>> pairs;
    for (int x : edges) {
        for (int y : edges)
            pairs.emplace_back(x, y);
    }
    // The fixed seed makes the random pairs the same on every run, so a failing pair can be
    // reproduced.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> width(0, 31);
    auto operand = [&] {
        // With width 31 the draw loses two bits, so the random magnitudes stay below 2^30. A
        // negative operand is -magnitude or one less. The extreme values themselves come from the
        // edge list.
        const int magnitude = static_cast<int>(gen() >> (32 - width(gen)) >> 1);
        return gen() & 1 ? magnitude : -magnitude - static_cast<int>(gen() & 1);
    };
    for (int i = 0; i < 200000; i++)
        pairs.emplace_back(operand(), operand());

    for (auto [x, y] : pairs) {
        const int fits = fits32(x, y);
        ASSERT_EQ(tmult_ok(x, y), fits) << x << " * " << y;
        ASSERT_EQ(tmult_ovf(x, y), !fits) << x << " * " << y;
        ASSERT_EQ(tmult_ok2(x, y), fits) << x << " * " << y;
        ASSERT_EQ(tmult_ovf2(x, y), !fits) << x << " * " << y;
        // bad_tmult_ok must report 1 for every pair, overflowing or not.
        ASSERT_EQ(bad_tmult_ok(x, y), 1) << x << " * " << y;
    }
}

// With and without arguments, the whole stdout must be exactly this one line, with empty stderr
// and status 0.
TEST(OvfcompareProgram, ReportsTheFirstDisagreementOnly) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"ignored", "too"}}) {
        const support::Outcome r = support::run_program("ovfcompare", args);
        EXPECT_EQ(r.out, "bad_cmult_ok: Got different results for -128 * -128 -> 0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
