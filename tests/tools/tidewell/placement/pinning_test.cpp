// Process k goes to the k-th processor of the mask the run started with.
#include "pinning.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PlacementPinning, ProcessKTakesTheKthProcessorCountedRound) {
    const std::vector<int> mask = {1, 4, 6};
    EXPECT_EQ(tidewell::placement::processor_for(mask, 0), 1);
    EXPECT_EQ(tidewell::placement::processor_for(mask, 2), 6);
    EXPECT_EQ(tidewell::placement::processor_for(mask, 4), 4);
    EXPECT_EQ(tidewell::placement::processor_for({}, 0), -1);
    EXPECT_EQ(tidewell::placement::pinning_note(mask, 4, true), "1,4,6,1");
    EXPECT_EQ(tidewell::placement::pinning_note(mask, 4, false), "no");
}

// The real calls: pinned, the mask is that one processor; unpinned, the whole mask again.
TEST(PlacementPinning, PinAndUnpinChangeTheMask) {
    const std::vector<int> mask = tidewell::placement::affinity_processors();
    ASSERT_FALSE(mask.empty());
    const int last = mask.back();
    ASSERT_EQ(tidewell::placement::pin_to(last), 0);
    EXPECT_EQ(tidewell::placement::affinity_processors(), std::vector<int>{last});
    ASSERT_EQ(tidewell::placement::unpin(mask), 0);
    EXPECT_EQ(tidewell::placement::affinity_processors(), mask);
    EXPECT_NE(tidewell::placement::pin_to(-1), 0);
}

}  // namespace
