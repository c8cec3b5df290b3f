// The run's seed drives its chains: the same seed builds the same chains, run after run, so
// that a result's "# seed" names the cycles that were walked; another seed, or another
// repetition, builds others.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "latency_run.h"
#include "test_table.h"

namespace {

constexpr std::size_t set_bytes = 4096;
constexpr std::size_t slot_bytes = 64;

// The slots in the order the chain of the test and repetition visits them, for a run with
// the seed.
std::vector<std::size_t> visits(unsigned long long seed, int mode, int repetition) {
    const tidewell::Run run = tidewell::settle({.seed = seed});
    EXPECT_EQ(run.seed, seed);
    std::vector<std::uintptr_t> set(set_bytes / sizeof(std::uintptr_t));
    char *base = reinterpret_cast<char *>(set.data());
    const memparm p{.mxstrds = 1,
                    .mxsize = 512,
                    .minsize = 512,
                    .mxiters = 1,
                    .nProc = 1,
                    .mode = mode,
                    .rep = repetition};
    const void *at = tidewell::latency::chain_for(p, run, base, set_bytes, slot_bytes);
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < set_bytes / slot_bytes && at != nullptr; ++k) {
        order.push_back(static_cast<std::size_t>(static_cast<const char *>(at) - base) /
                        slot_bytes);
        at = *static_cast<const void *const *>(at);
    }
    EXPECT_EQ(at, base + order.front() * slot_bytes) << "the chain is one cycle of every slot";
    return order;
}

TEST(LatencySeed, TheSameSeedBuildsTheSameChains) {
    for (const int mode : {tidewell::number(tidewell::test::random_latency),
                           tidewell::number(tidewell::test::paged_latency)}) {
        SCOPED_TRACE(mode);
        const std::vector<std::size_t> first = visits(8613344280957251, mode, 1);
        EXPECT_EQ(visits(8613344280957251, mode, 1), first);
        EXPECT_NE(visits(8613344280957252, mode, 1), first);
        EXPECT_NE(visits(8613344280957251, mode, 2), first);
    }
}

}  // namespace
