// Working sets on the pages asked for, and what smaps and the kernel's mode say of them.
#include "working_sets.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using tidewell::placement::huge_page_bytes;
using tidewell::placement::Region;

// A file of the given text in the test's temporary directory, removed with the object.
struct TextFile {
    std::string path;
    explicit TextFile(const std::string &text) {
        path = testing::TempDir() + "placement_pages_" + std::to_string(getpid()) + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this));
        std::FILE *f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    ~TextFile() { std::remove(path.c_str()); }
};

TEST(PlacementPages, AHugeRegionIsWholeAlignedHugePages) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, huge_page_bytes + 1}) {
        const Region region(bytes, true);
        ASSERT_NE(region.data(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.data()) % huge_page_bytes, 0u);
        EXPECT_EQ(region.bytes() % huge_page_bytes, 0u);
        EXPECT_GE(region.bytes(), bytes);
        std::memset(region.data(), 1, region.bytes());  // all of it is there to use
    }
}

// Advised against huge pages, a region gets none, whatever the kernel's mode.
TEST(PlacementPages, ARegionWithoutTheOptionGetsNoHugePages) {
    const Region region(4 * huge_page_bytes, false);
    ASSERT_NE(region.data(), nullptr);
    std::memset(region.data(), 1, region.bytes());
    EXPECT_EQ(tidewell::placement::huge_bytes_in(region.data(), region.bytes()), 0u);
}

// Only the mappings the range overlaps count, at most the range's own size; a field's line
// is never taken for a mapping's.
TEST(PlacementPages, HugeBytesComeFromTheOverlappingMappingsOfSmaps) {
    const TextFile smaps(
        "00400000-00600000 r-xp 00000000 08:01 1 /bin/x\n"
        "AnonHugePages:      4096 kB\n"
        "7f0000000000-7f0000800000 rw-p 00000000 00:00 0\n"
        "Size:               8192 kB\n"
        "AnonHugePages:      6144 kB\n"
        "7f0000800000-7f0000c00000 rw-p 00000000 00:00 0\n"
        "AnonHugePages:      2048 kB\n"
        "7f0001000000-7f0001200000 rw-p 00000000 00:00 0\n"
        "AnonHugePages:      2048 kB\n");
    struct Case {
        std::uintptr_t start;
        std::size_t bytes;
        std::size_t huge;
    };
    const Case cases[] = {
        {0x7f0000000000, 8 << 20, 6 << 20},    // one mapping
        {0x7f0000600000, 4 << 20, 4 << 20},    // two of them (8 MiB), capped at the range
        {0x7f0000c00000, 4 << 20, 0},          // the gap between mappings
        {0x7f0000000000, 18 << 20, 10 << 20},  // three of them
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tidewell::placement::huge_bytes_in(reinterpret_cast<const void *>(c.start),
                                                     c.bytes, smaps.path.c_str()),
                  c.huge)
            << std::hex << c.start;
    }
    EXPECT_EQ(tidewell::placement::huge_bytes_in(nullptr, 1, "/nonexistent/smaps"), 0u);
}

TEST(PlacementPages, TheNoteSaysWhichPagesBackedTheSets) {
    EXPECT_EQ(tidewell::placement::pages_note(0, 100), "4K");
    EXPECT_EQ(tidewell::placement::pages_note(100, 100), "2M");
    EXPECT_EQ(tidewell::placement::pages_note(999, 1000), "2M and 4K (2M for 99 %)");
    EXPECT_EQ(tidewell::placement::pages_note(0, 0), "4K");
}

}  // namespace
