// Sizes as text in both spellings: the largest unit of 1024 that divides the size whole.
#include "sizes.h"

#include <gtest/gtest.h>

namespace {

namespace platform = groundwork::platform;

// Each case is checked in both spellings, which must choose the same unit.
TEST(SizeText, TheLargestUnitThatDividesTheSizeInEitherSpelling) {
    struct Case {
        std::int64_t bytes;
        const char *letters, *binary;
    };
    // Worked: 1536 KiB is 1572864 bytes, which 1024 divides but 1048576 does not, so it reads
    // "1536 K"; 2^40 stops at G as "1024 G"; 1025 divides by no unit and stays in bytes.
    const Case cases[] = {
        {49152, "48 K", "48 KiB"},
        {1048576, "1 M", "1 MiB"},
        {532676608, "508 M", "508 MiB"},
        {1536 * 1024, "1536 K", "1536 KiB"},
        {std::int64_t{3} << 30, "3 G", "3 GiB"},
        {(std::int64_t{1} << 40), "1024 G", "1024 GiB"},
        {100, "100 B", "100 B"},
        {1025, "1025 B", "1025 B"},
        {0, "0 B", "0 B"},
        {999999999999LL * 1024, "999999999999 K", "999999999999 KiB"},
    };
    for (const Case &c : cases) {
        // Tags any failure with the byte count of its case.
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::size_text(c.bytes, platform::size_units::letters), c.letters);
        EXPECT_EQ(platform::size_text(c.bytes, platform::size_units::binary), c.binary);
    }
}

}  // namespace
