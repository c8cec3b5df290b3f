/*
 * Checks that absdiff, cmovdiff and absdiff_asm each return the expected absolute difference for
 * every pair in one table, including equal, swapped and overflowing pairs.
 */
#include "absdiff.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(AbsDiff, EveryFormGivesTheSameDifference) {
    struct {
        // The last two rows wrap: LONG_MAX - (-1) and 0 - LONG_MIN both come out as LONG_MIN.
        long x, y, expected;
    } cases[] = {
        {5, 3, 2},
        {3, 5, 2},
        {-7, 7, 14},
        {4, 4, 0},
        {0, 1, 1},
        {1, 0, 1},
        {LONG_MAX, LONG_MAX - 9, 9},
        // Beyond the range of long the difference wraps, as in the machine.
        {LONG_MAX, -1, LONG_MIN},
        {LONG_MIN, 0, LONG_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(absdiff(c.x, c.y), c.expected);
        EXPECT_EQ(cmovdiff(c.x, c.y), c.expected);
        EXPECT_EQ(absdiff_asm(c.x, c.y), c.expected);
    }
}

}  // namespace
