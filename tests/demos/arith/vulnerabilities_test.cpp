#include "vulnerabilities.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

constexpr unsigned char untouched = 0xEE;

// Fills kbuf with a pattern for one test and puts the program's own content back after.
class KbufPattern {
  public:
    KbufPattern() {
        std::memcpy(saved_, kbuf, KSIZE);
        for (int i = 0; i < KSIZE; i++) {
            kbuf[i] = static_cast<char>(i * 7 + 1);
        }
    }
    ~KbufPattern() { std::memcpy(kbuf, saved_, KSIZE); }
    KbufPattern(const KbufPattern &) = delete;
    KbufPattern &operator=(const KbufPattern &) = delete;

  private:
    char saved_[KSIZE];
};

TEST(Kbuf, IsACommonSymbolOf1024Bytes) {
    support::Outcome o = support::run({"nm", "-S", support::lib_path("vulnerabilities.o")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::regex_search(o.out, std::regex("(^|\n)[0-9a-f]+ 0+400 C kbuf\n"))) << o.out;
}

// The test program's own definition (vulnerabilities_kbuf.cpp) is the buffer the routine
// copies from.
TEST(Kbuf, IsSharedWithAnotherDefinitionInTheProgram) {
    static const char expected[] = "defined by the test program";
    char dest[sizeof expected] = {};
    EXPECT_EQ(copy_from_kernel(dest, sizeof expected), static_cast<int>(sizeof expected));
    EXPECT_STREQ(dest, expected);
}

// The returned count is what was copied; nothing beyond it is touched.
TEST(CopyFromKernel, CopiesUpToTheBufferSizeAndNothingForANegativeLimit) {
    struct Case {
        int maxlen;
        int copied;
    };
    const Case cases[] = {
        {2000, KSIZE}, {KSIZE + 1, KSIZE}, {KSIZE, KSIZE}, {10, 10}, {1, 1}, {0, 0},
        {-1, 0},       {INT_MIN, 0}};
    KbufPattern pattern;
    for (const Case &c : cases) {
        SCOPED_TRACE("maxlen " + std::to_string(c.maxlen));
        std::vector<unsigned char> dest(2 * KSIZE, untouched);
        EXPECT_EQ(copy_from_kernel(dest.data(), c.maxlen), c.copied);
        EXPECT_EQ(std::memcmp(dest.data(), kbuf, static_cast<size_t>(c.copied)), 0);
        for (size_t i = static_cast<size_t>(c.copied); i < dest.size(); i++) {
            ASSERT_EQ(dest[i], untouched) << "byte " << i;
        }
    }
}

using CopyRoutine = void *(*)(void *[], int, size_t);

struct Routine {
    const char *name;
    CopyRoutine copy;
};

const Routine routine_cases[] = {{"copy_elements", copy_elements},
                                 {"not_safe_copy_elements", not_safe_copy_elements},
                                 {"safe_copy_elements", safe_copy_elements}};

TEST(CopyElements, GathersTheElementsInOrderIntoOneBlock) {
    std::int32_t values[] = {11, -22, 0x33333333};
    // Out of order in memory, so a routine that copied one contiguous run would be caught.
    void *src[] = {&values[0], &values[1], &values[2]};
    std::swap(values[0], values[2]);
    std::swap(src[0], src[2]);
    for (const Routine &r : routine_cases) {
        SCOPED_TRACE(r.name);
        void *block = r.copy(src, 3, sizeof(std::int32_t));
        ASSERT_NE(block, nullptr);
        std::int32_t gathered[3];
        std::memcpy(gathered, block, sizeof gathered);
        EXPECT_EQ(gathered[0], 11);
        EXPECT_EQ(gathered[1], -22);
        EXPECT_EQ(gathered[2], 0x33333333);
        std::free(block);
    }
}

// A count of zero or below reads no source pointer: src is null here.
TEST(CopyElements, ACountOfZeroOrBelowCopiesNothing) {
    struct Case {
        int cnt;
        size_t size;
    };
    for (const Routine &r : routine_cases) {
        for (const Case &c : {Case{0, 4}, Case{-1, 0}, Case{INT_MIN, 0}}) {
            SCOPED_TRACE(std::string(r.name) + " cnt " + std::to_string(c.cnt));
            std::free(r.copy(nullptr, c.cnt, c.size));
        }
    }
}

// Each product overflows 64 bits (the count is sign-extended first). Allocating the wrapped
// size would give a block far too small for the copies; the routines refuse instead, before
// reading any source.
TEST(CopyElements, ASizeThatDoesNotFitIn64BitsGivesANullPointer) {
    struct Case {
        int cnt;
        size_t size;
    };
    const Case cases[] = {
        {2, size_t{1} << 63},        // wraps to 0
        {3, (SIZE_MAX / 3) + 2},     // wraps to a few bytes
        {INT_MAX, SIZE_MAX / 1000},  // wraps to a large but wrong size
        {-1, 4},                     // a negative count, sign-extended
        {INT_MIN, 2},
    };
    for (const Routine &r : routine_cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(r.name) + " cnt " + std::to_string(c.cnt) + " size " +
                         std::to_string(c.size));
            EXPECT_EQ(r.copy(nullptr, c.cnt, c.size), nullptr);
        }
    }
}

// These products fit in 64 bits but exceed half the address space, which no block can
// span: the routines refuse them without asking the allocator (the sanitizers' allocator
// ends the process on such a request instead of returning a null pointer).
TEST(CopyElements, ASizeBeyondHalfTheAddressSpaceGivesANullPointer) {
    struct Case {
        int cnt;
        size_t size;
    };
    const Case cases[] = {
        {-1, 1},       // the sign-extended count alone: 2^64 - 1
        {INT_MIN, 1},  // 2^64 - 2^31
        {INT_MIN + 1, 1},
        {1, size_t{PTRDIFF_MAX} + 1},  // a size no caller can mean
    };
    for (const Routine &r : routine_cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(r.name) + " cnt " + std::to_string(c.cnt) + " size " +
                         std::to_string(c.size));
            EXPECT_EQ(r.copy(nullptr, c.cnt, c.size), nullptr);
        }
    }
}

}  // namespace
