// The copy kernels move exactly the elements the tool counts, in every build and on every
// vector path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "copy_kernels.h"
#include "cpufeatures.h"
#include "kernels_cases.h"
#include "program.h"
#include "tsc.h"

namespace {

std::string joined(const std::vector<std::string> &faults) {
    std::string text;
    for (const auto &f : faults)
        text += f + "\n";
    return text;
}

class KernelsAtLevel : public testing::TestWithParam<int> {};

TEST_P(KernelsAtLevel, MoveExactlyTheCountedElements) {
    if (GetParam() > cpu_vector_isa())
        GTEST_SKIP() << "this processor lacks the level";
    const auto faults = kernel_cases::check_all(GetParam());
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelsAtLevel,
                         testing::Values(VECTOR_SCALAR, VECTOR_SSE2, VECTOR_AVX, VECTOR_AVX512),
                         [](const auto &info) { return std::string(vector_isa_name(info.param)); });

TEST(KernelsI386, MoveExactlyTheCountedElementsAtEveryLevel) {
    const auto result = support::run({KERNELS_I386_CHECKER});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = support::lines(result.out);
    // The i386 baseline has no vector unit; any processor that runs the build has SSE2.
    ASSERT_GE(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0], "scalar ok");
    EXPECT_EQ(lines[1], "sse2 ok");
    for (const auto &line : lines)
        EXPECT_EQ(line.substr(line.size() - 3), " ok") << line;
}

// A real call of more than INT_MAX ticks (about a second at 2 GHz): the kernel returns its
// whole count, as the time-stamp counter read around the call sees it.
TEST(KernelsLongCall, ReturnsTheWholeTickCountOfACallLongerThanTheIntRange) {
    std::vector<double> a(512, 1.0);
    constexpr std::int64_t target = std::int64_t{INT_MAX} + (std::int64_t{1} << 30);
    double iters = 2048;
    std::int64_t outer = 0;
    std::int64_t ticks = 0;
    for (;;) {
        const std::uint64_t before = read_tsc_ordered();
        ticks = cpy_ls1(a.data(), 1, 512, static_cast<int>(iters));
        outer = static_cast<std::int64_t>(read_tsc_ordered() - before);
        if (outer > target || iters >= INT_MAX / 2)
            break;
        // Doubling until a call shows the speed, then straight past the target.
        const double scale = outer > (1 << 24) ? 1.25 * target / outer : 2;
        iters = std::min(iters * scale, INT_MAX / 2.0);
    }
    ASSERT_GT(outer, target) << "no call lasted long enough, " << iters << " iterations";
    EXPECT_GT(ticks, std::int64_t{INT_MAX});
    EXPECT_LE(ticks, outer);
    EXPECT_GT(ticks, outer / 2);
}

}  // namespace
