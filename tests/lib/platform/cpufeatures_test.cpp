// The one CPU feature check agrees with what the operating system lists for this processor,
// and names every level.
#include "cpufeatures.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "program.h"

extern "C" int platform_reached_from_c(void);

namespace {

// The flags line of /proc/cpuinfo lists what CPUID reports and the kernel has enabled.
int level_from_cpuinfo() {
    std::istringstream text(support::read_file("/proc/cpuinfo"));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        bool sse2 = false, avx = false, avx512f = false;
        for (std::string w; words >> w;) {
            sse2 |= w == "sse2";
            avx |= w == "avx";
            avx512f |= w == "avx512f";
        }
        return avx512f ? VECTOR_AVX512 : avx ? VECTOR_AVX : sse2 ? VECTOR_SSE2 : VECTOR_SCALAR;
    }
    ADD_FAILURE() << "no flags line in /proc/cpuinfo";
    return -1;
}

TEST(CpuFeatures, AgreeWithTheOperatingSystem) {
    EXPECT_EQ(cpu_vector_isa(), level_from_cpuinfo());
}

TEST(CpuFeatures, NameEveryLevelAndItsWidth) {
    struct Level {
        int isa;
        const char *name;
        int bits;
    };
    const Level levels[] = {
        {VECTOR_SCALAR, "scalar", 64},  {VECTOR_SSE2, "sse2", 128}, {VECTOR_AVX, "avx", 256},
        {VECTOR_AVX512, "avx512", 512}, {-1, "unknown", 0},         {4, "unknown", 0}};
    for (const Level &l : levels) {
        SCOPED_TRACE(l.isa);
        EXPECT_STREQ(vector_isa_name(l.isa), l.name);
        EXPECT_EQ(vector_isa_bits(l.isa), l.bits);
    }
}

TEST(CpuFeatures, ReachedFromC) {
    EXPECT_EQ(platform_reached_from_c(), 1);
}

}  // namespace
