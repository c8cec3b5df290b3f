// Every chain is one cycle over every slot of its set, each once per lap, in the order its
// kind promises; and the timed walk follows it.
#include "chain.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tidewell::latency::page_bytes;

struct Set {
    std::unique_ptr<char, decltype(&std::free)> memory;
    char *base;
    explicit Set(std::size_t bytes)
        : memory(static_cast<char *>(
                     std::aligned_alloc(page_bytes, (bytes / page_bytes + 1) * page_bytes)),
                 &std::free),
          base(memory.get()) {}
};

// The slots (as byte offsets) in the order a walk from `start` meets them, until it meets
// `start` again or has taken `limit` steps; fails the test at a pointer outside the set or
// off a slot's start.
std::vector<std::size_t> walk(const char *base, std::size_t bytes, std::size_t slot_bytes,
                              const void *start, std::size_t limit) {
    std::vector<std::size_t> offsets;
    const void *p = start;
    do {
        const std::size_t offset = static_cast<const char *>(p) - base;
        EXPECT_LT(offset, bytes);
        EXPECT_EQ(offset % slot_bytes, 0u);
        if (offset >= bytes || offset % slot_bytes != 0) {
            break;
        }
        offsets.push_back(offset);
        p = *static_cast<const void *const *>(p);
    } while (p != start && offsets.size() <= limit);
    return offsets;
}

// One lap visits every slot exactly once, and the walk then is back where it began.
void expect_one_cycle(const std::vector<std::size_t> &lap, std::size_t bytes,
                      std::size_t slot_bytes) {
    const std::size_t count = bytes / slot_bytes;
    ASSERT_EQ(lap.size(), count) << "a lap of a different length: not one cycle over the set";
    const std::set<std::size_t> distinct(lap.begin(), lap.end());
    EXPECT_EQ(distinct.size(), count);
}

struct Case {
    std::size_t bytes;
    std::size_t slot_bytes;
};

// A single slot, a few, less than a page, exactly a page, pages with a partial last one,
// many pages; lines of 64 and 128 bytes and the smallest slot.
constexpr Case cases[] = {
    {64, 64},      {192, 64},      {2048, 64}, {4096, 64},        {3 * 4096 + 15 * 64, 64},
    {1 << 20, 64}, {1 << 16, 128}, {4096, 8},  {5 * 4096 + 8, 8},
};

TEST(LatencyChain, RandomIsOneCycleOverEverySlot) {
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, slots of " << c.slot_bytes);
        Set set(c.bytes);
        const void *start = tidewell::latency::random_chain(set.base, c.bytes, c.slot_bytes, 7);
        expect_one_cycle(walk(set.base, c.bytes, c.slot_bytes, start, c.bytes), c.bytes,
                         c.slot_bytes);
    }
}

TEST(LatencyChain, PagedIsOneCycleThatFinishesEachPageInOneOrderBeforeTheNext) {
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, slots of " << c.slot_bytes);
        Set set(c.bytes);
        const void *start = tidewell::latency::paged_chain(set.base, c.bytes, c.slot_bytes, 7);
        const std::vector<std::size_t> lap = walk(set.base, c.bytes, c.slot_bytes, start, c.bytes);
        expect_one_cycle(lap, c.bytes, c.slot_bytes);
        // Split into runs of one page: each page is met in one run, and every full page's
        // run has the full page's order; the partial page's is that order without the
        // slots beyond the set.
        std::vector<std::vector<std::size_t>> runs;
        std::set<std::size_t> pages;
        for (std::size_t k = 0; k < lap.size(); ++k) {
            const std::size_t page = lap[k] / page_bytes;
            if (k == 0 || page != lap[k - 1] / page_bytes) {
                EXPECT_TRUE(pages.insert(page).second) << "page " << page << " met twice";
                runs.emplace_back();
            }
            runs.back().push_back(lap[k] % page_bytes);
        }
        const std::size_t full = std::min(c.bytes, page_bytes) / c.slot_bytes;
        const auto longest = std::max_element(runs.begin(), runs.end(),
                                              [](auto &x, auto &y) { return x.size() < y.size(); });
        ASSERT_EQ(longest->size(), full);
        for (const std::vector<std::size_t> &run : runs) {
            if (run.size() == full) {
                EXPECT_EQ(run, *longest);
            } else {
                std::vector<std::size_t> expected;
                std::copy_if(longest->begin(), longest->end(), std::back_inserter(expected),
                             [&](std::size_t o) { return o < c.bytes % page_bytes; });
                EXPECT_EQ(run, expected);
            }
        }
    }
}

TEST(LatencyChain, StrideVisitsTheSlotsInAddressOrder) {
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, slots of " << c.slot_bytes);
        Set set(c.bytes);
        const void *start = tidewell::latency::stride_chain(set.base, c.bytes, c.slot_bytes);
        const std::vector<std::size_t> lap = walk(set.base, c.bytes, c.slot_bytes, start, c.bytes);
        expect_one_cycle(lap, c.bytes, c.slot_bytes);
        for (std::size_t k = 0; k < lap.size(); ++k) {
            EXPECT_EQ(lap[k], k * c.slot_bytes);
        }
    }
}

TEST(LatencyChain, NoChainWhereNotOneSlotFits) {
    Set set(64);
    EXPECT_EQ(tidewell::latency::random_chain(set.base, 32, 64, 1), nullptr);
    EXPECT_EQ(tidewell::latency::paged_chain(set.base, 32, 64, 1), nullptr);
    EXPECT_EQ(tidewell::latency::stride_chain(set.base, 32, 64), nullptr);
}

// The orders are random: a seed gives one cycle every time, another seed another, and
// the next slot is rarely the neighbour (a prefetcher would guess that). The pages of the
// paged chain, too, come in a random order.
TEST(LatencyChain, TheSeedNamesTheCycleAndTheCycleIsNotInAddressOrder) {
    constexpr std::size_t bytes = 1 << 18;
    constexpr std::size_t line = 64;
    Set set(bytes);
    const auto lap_of = [&](std::uint64_t seed, bool paged) {
        const void *start = paged ? tidewell::latency::paged_chain(set.base, bytes, line, seed)
                                  : tidewell::latency::random_chain(set.base, bytes, line, seed);
        return walk(set.base, bytes, line, start, bytes);
    };
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "random");
        const std::vector<std::size_t> first = lap_of(11, paged);
        EXPECT_EQ(lap_of(11, paged), first);
        EXPECT_NE(lap_of(12, paged), first);
        int neighbours = 0;
        int next_pages = 0;
        for (std::size_t k = 1; k < first.size(); ++k) {
            neighbours += first[k] == first[k - 1] + line;
            next_pages += first[k] / page_bytes == first[k - 1] / page_bytes + 1;
        }
        EXPECT_LT(neighbours, static_cast<int>(first.size() / 20));
        if (paged) {
            EXPECT_LT(next_pages, static_cast<int>(bytes / page_bytes / 10));
        }
    }
    EXPECT_NE(tidewell::latency::cycle_seed(5, 1, bytes),
              tidewell::latency::cycle_seed(5, 2, bytes));
    EXPECT_NE(tidewell::latency::cycle_seed(5, 1, bytes),
              tidewell::latency::cycle_seed(5, 1, 2 * bytes));
}

// A seed in a result header names the cycles walked on any machine, by any build: the
// generator and the shuffle are pinned to literal values. The generator's are splitmix64's
// first outputs for the seed 1234567, worked out apart from this code; the cycle is the lap
// that seed 7 gives over eight 64-byte slots. Any change of generator or shuffle fails here.
TEST(LatencyChain, TheGeneratorAndTheCycleOfASeedAreFixed) {
    tidewell::latency::Random random(1234567);
    constexpr std::uint64_t splitmix64[] = {6457827717110365317u, 3203168211198807973u,
                                            9817491932198370423u, 4593380528125082431u,
                                            16408922859458223821u};
    for (const std::uint64_t expected : splitmix64) {
        EXPECT_EQ(random.next(), expected);
    }

    constexpr std::size_t line = 64;
    Set set(8 * line);
    const void *start = tidewell::latency::random_chain(set.base, 8 * line, line, 7);
    const std::vector<std::size_t> expected = {0,        3 * line, 1 * line, 5 * line,
                                               4 * line, 7 * line, 2 * line, 6 * line};
    EXPECT_EQ(walk(set.base, 8 * line, line, start, 8 * line), expected);
}

TEST(LatencyChain, BelowStaysBelowItsBound) {
    tidewell::latency::Random random(3);
    std::vector<int> seen(6);
    for (int k = 0; k < 6000; ++k) {
        const std::uint32_t v = random.below(6);
        ASSERT_LT(v, 6u);
        ++seen[v];
    }
    for (const int n : seen) {
        EXPECT_GT(n, 800);
    }
}

// The timed walk takes 16 loads a round along the chain: on a cycle of 5 slots in address
// order, r rounds end on slot 16 r mod 5.
TEST(LatencyChain, TheWalkFollowsTheChain) {
    Set set(5 * 64);
    const void *start = tidewell::latency::stride_chain(set.base, 5 * 64, 64);
    for (const long rounds : {0L, 1L, 2L, 7L}) {
        const void *end = chase_walk(start, rounds);
        EXPECT_EQ(static_cast<const char *>(end) - set.base, (16 * rounds) % 5 * 64)
            << rounds << " rounds";
    }
}

}  // namespace
