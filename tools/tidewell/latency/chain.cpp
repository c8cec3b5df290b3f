#include "chain.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tidewell::latency {
namespace {

// A slot's word: an index while a chain is built, then the pointer that replaces it.
std::uintptr_t &word(char *base, std::size_t slot, std::size_t slot_bytes) {
    return *reinterpret_cast<std::uintptr_t *>(base + slot * slot_bytes);
}

void link(char *base, std::size_t from, std::size_t to, std::size_t slot_bytes) {
    word(base, from, slot_bytes) = reinterpret_cast<std::uintptr_t>(base + to * slot_bytes);
}

// A uniformly random single cycle over the slots 0, step, 2 step, ... (count of them),
// written as indices into the slots' own words: the cycle costs no memory beyond the set.
// Sattolo's shuffle: swapping only with an earlier place leaves one cycle, never several.
void random_cycle(char *base, std::size_t count, std::size_t step, Random &random) {
    for (std::size_t i = 0; i < count; ++i) {
        word(base, i, step) = i;
    }
    for (std::size_t i = count; i-- > 1;) {
        const std::size_t j = random.below(static_cast<std::uint32_t>(i));
        std::swap(word(base, i, step), word(base, j, step));
    }
}

}  // namespace

std::uint64_t Random::next() {
    state_ += 0x9e3779b97f4a7c15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

std::uint32_t Random::below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
}

std::uint64_t cycle_seed(std::uint64_t run_seed, int repetition, std::size_t bytes) {
    Random mixer(run_seed ^ (static_cast<std::uint64_t>(repetition) << 48) ^ bytes);
    return mixer.next();
}

void *random_chain(char *base, std::size_t bytes, std::size_t slot_bytes, std::uint64_t seed) {
    const std::size_t count = chain_length(bytes, slot_bytes);
    if (count == 0) {
        return nullptr;
    }
    Random random(seed);
    random_cycle(base, count, slot_bytes, random);
    for (std::size_t i = 0; i < count; ++i) {
        link(base, i, word(base, i, slot_bytes), slot_bytes);
    }
    return base;
}

void *paged_chain(char *base, std::size_t bytes, std::size_t slot_bytes, std::uint64_t seed) {
    const std::size_t count = chain_length(bytes, slot_bytes);
    if (count == 0) {
        return nullptr;
    }
    const std::size_t page_slots =
        std::max<std::size_t>(1, std::min(count, page_bytes / slot_bytes));
    const std::size_t pages = (count + page_slots - 1) / page_slots;
    Random random(seed);
    // The pages' cycle lives in the first slot of each page until that page is linked.
    random_cycle(base, pages, page_slots * slot_bytes, random);
    std::vector<std::size_t> order(page_slots);
    for (std::size_t k = 0; k < page_slots; ++k) {
        order[k] = k;
    }
    for (std::size_t k = page_slots; k-- > 1;) {
        std::swap(order[k], order[random.below(static_cast<std::uint32_t>(k + 1))]);
    }
    // Only the last page can be partial; in it, slots beyond the set are skipped.
    const auto in_page = [&](std::size_t page, std::size_t k) {
        return page * page_slots + order[k] < count;
    };
    const auto first_of = [&](std::size_t page) {
        std::size_t k = 0;
        while (!in_page(page, k)) {
            ++k;
        }
        return page * page_slots + order[k];
    };
    for (std::size_t page = 0; page < pages; ++page) {
        // Read before the page's own links overwrite its first slot.
        const std::size_t next_page = word(base, page, page_slots * slot_bytes);
        std::size_t at = first_of(page);
        const std::size_t start = at;
        for (std::size_t k = 0; k < page_slots; ++k) {
            const std::size_t slot = page * page_slots + order[k];
            if (!in_page(page, k) || slot == start) {
                continue;
            }
            link(base, at, slot, slot_bytes);
            at = slot;
        }
        link(base, at, first_of(next_page), slot_bytes);
    }
    return base + first_of(0) * slot_bytes;
}

void *stride_chain(char *base, std::size_t bytes, std::size_t slot_bytes) {
    const std::size_t count = chain_length(bytes, slot_bytes);
    if (count == 0) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        link(base, i, (i + 1) % count, slot_bytes);
    }
    return base;
}

}  // namespace tidewell::latency
