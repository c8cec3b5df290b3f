// heapgrid: its 24 lines in order, and blocks that never overlap one another.
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

// One parsed block line: its requested size and the address printed for it, kept for the pairwise
// overlap check below.
struct Block {
    int size;
    uintptr_t address;
};

TEST(Heapgrid, PrintsTheSizeAndEveryBlockInOrderWithoutOverlaps) {
    auto run = support::run_program("heapgrid");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    auto lines = support::lines(run.out);
    ASSERT_EQ(lines.size(), 24u) << run.out;

    EXPECT_EQ(lines[0], "Test structure has size 32");
    EXPECT_EQ(lines[1], "Incrementing");
    EXPECT_EQ(lines[17], "Nonlinear");
    std::vector<int> sizes;
    // Sizes 4, 8, ..., 60 give 15 entries, one per line of the incrementing run.
    for (int size = 4; size <= 60; size += 4)
        sizes.push_back(size);
    for (int size : {32, 16, 64, 32, 96, 48})
        sizes.push_back(size);
    // The two runs are joined without "Nonlinear", so block_lines[i] lines up with sizes[i] across
    // all 21 entries.
    std::vector<std::string> block_lines(lines.begin() + 2, lines.begin() + 17);
    block_lines.insert(block_lines.end(), lines.begin() + 18, lines.end());

    const std::regex pattern("Allocated (\\d+) block at address 0x([0-9a-f]+)");
    std::vector<Block> blocks;
    for (size_t i = 0; i < block_lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(block_lines[i], match, pattern)) << block_lines[i];
        EXPECT_EQ(std::stoi(match[1]), sizes[i]) << block_lines[i];
        blocks.push_back({std::stoi(match[1]), std::stoull(match[2], nullptr, 16)});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            // The ranges are half-open: a 32-byte block at 0x1000 ends at 0x1020, so a block
            // starting exactly at 0x1020 touches it but does not overlap it.
            bool apart = blocks[i].address >= blocks[j].address + blocks[j].size ||
                         blocks[j].address >= blocks[i].address + blocks[i].size;
            EXPECT_TRUE(apart) << block_lines[i] << " overlaps " << block_lines[j];
        }
    }
}

}  // namespace
