// The chains that the latency tests walk: one pointer at the start of every slot it visits,
// each pointing at the next slot, the last back at the first, so that every load's address
// is the value of the load before it and no two loads can overlap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tidewell::latency {

// The grain of the paged chain: a line of the random order stays within such a page until
// every line of it was visited.
inline constexpr std::size_t page_bytes = 4096;

// A small, fast, reproducible generator (splitmix64): the same seed gives the same chains
// on every machine, so that a seed in a result header names the cycles that were walked.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, bound) for 0 < bound < 2^32; the multiply-shift bias is below 2^-32.
    std::uint32_t below(std::uint32_t bound);

  private:
    std::uint64_t state_;
};

// The seed of one working set's cycle, from the run's seed and what tells the cycles of one
// run apart: each repetition and each working set gets a fresh cycle.
std::uint64_t cycle_seed(std::uint64_t run_seed, int repetition, std::size_t bytes);

// The chains are built in place in `base` (aligned for a pointer), over its first `bytes`,
// and need no memory besides. Each returns the first slot, or nullptr when not one slot fits.
// Slots are `slot_bytes` apart and hold a pointer at their start; slot_bytes is at least a
// pointer's size and a multiple of it.

// Every slot once per lap in a uniformly random cyclic order (a random single cycle).
void *random_chain(char *base, std::size_t bytes, std::size_t slot_bytes, std::uint64_t seed);

// The slots of each 4 KiB page in one random order, the same for every page, before the
// next page; the pages in a random cyclic order. A set smaller than a page is one partial
// page, and a page's slots beyond the set are left out of the order.
void *paged_chain(char *base, std::size_t bytes, std::size_t slot_bytes, std::uint64_t seed);

// Every slot in address order, the last back to the first: a chase by stride.
void *stride_chain(char *base, std::size_t bytes, std::size_t slot_bytes);

// Loads per lap of any of these chains: the slots that fit.
inline std::size_t chain_length(std::size_t bytes, std::size_t slot_bytes) {
    return slot_bytes == 0 ? 0 : bytes / slot_bytes;
}

}  // namespace tidewell::latency

extern "C" {
// The timed walk: 16 * rounds dependent loads from `from`, each the address of the next;
// returns where it stopped. Its loop holds those loads and the loop's count, nothing else.
const void *chase_walk(const void *from, long rounds);
}

namespace tidewell::latency {
inline constexpr long loads_per_round = 16;
}
