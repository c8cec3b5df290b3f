// Against a build of the kernels that records every access: each kernel visits the
// counted elements once per iteration in stride order (0, s, 2s, ..., then 1, s + 1, ...)
// on every vector path, and stride 1 really runs on the vectors of the chosen level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy_kernels.h"
#include "cpufeatures.h"
#include "kernels_internal.h"

namespace {

// One recorded access: the array's letter, the first element index and the number of consecutive
// elements it covers.
struct Access {
    char array;
    long first;
    int count;
};

// Filled by trace during a kernel call; each test clears it before every call, so it holds only
// that call's accesses.
std::vector<Access> recorded;

}  // namespace

// Defined here, so the recording build of the kernels appends each access in call order.
void kernels::trace(char array, long first, int count) {
    recorded.push_back({array, first, count});
}

namespace {

struct Case {
    const char *name;
    int64_t (*one_array)(double *, int, int, int);
    int64_t (*two_arrays)(double *, double *, int, int, int);
};

const Case cases[] = {
    {"cpy_ls1", cpy_ls1, nullptr}, {"cpy_ls2", cpy_ls2, nullptr}, {"cpy_ls4", cpy_ls4, nullptr},
    {"cpy_ls8", cpy_ls8, nullptr}, {"cpy_vs1", cpy_vs1, nullptr}, {"cpy_vs2", cpy_vs2, nullptr},
    {"cpy_vs4", cpy_vs4, nullptr}, {"cpy_vs8", cpy_vs8, nullptr}, {"cpy_lc1", nullptr, cpy_lc1},
    {"cpy_lc2", nullptr, cpy_lc2}, {"cpy_lc4", nullptr, cpy_lc4}, {"cpy_lc8", nullptr, cpy_lc8},
    {"cpy_cs1", nullptr, cpy_cs1}, {"cpy_cs2", nullptr, cpy_cs2}, {"cpy_cs4", nullptr, cpy_cs4},
    {"cpy_cs8", nullptr, cpy_cs8},
};

struct Shape {
    int stride, size, iters;
};

// Whole vectors, ragged ends, strides that do and do not divide the set, and chains
// shorter than the deepest unroll.
const Shape shapes[] = {{1, 200, 2}, {1, 13, 1},  {2, 64, 1},   {3, 64, 2},
                        {5, 99, 1},  {16, 70, 1}, {64, 256, 1}, {32, 16, 1}};

// Per iteration, each residue r from 0 to stride - 1 is walked through r, r + stride, ... below n
// = floor(size / stride) * stride. For {3, 64, 2}, n is 63, and the sequence 0, 3, ..., 60, 1,
// ..., 61, 2, ..., 62 appears twice; for {32, 16, 1}, n is 0 and the sequence is empty.
std::vector<long> stride_order(const Shape &s) {
    const long n = s.size / s.stride * s.stride;
    std::vector<long> order;
    for (int pass = 0; pass < s.iters; ++pass) {
        for (long r = 0; r < s.stride; ++r) {
            for (long i = r; i < n; i += s.stride)
                order.push_back(i);
        }
    }
    return order;
}

// Expands each access to one array into its element indices in recorded order; an access of 4
// elements at 8 gives 8, 9, 10, 11.
std::vector<long> visits(char array) {
    std::vector<long> order;
    for (const Access &a : recorded) {
        if (a.array != array)
            continue;
        for (int k = 0; k < a.count; ++k)
            order.push_back(a.first + k);
    }
    return order;
}

// The largest count among all recorded accesses, or 0 if nothing was recorded.
int widest_access() {
    int widest = 0;
    for (const Access &a : recorded)
        widest = std::max(widest, a.count);
    return widest;
}

class KernelOrder : public testing::TestWithParam<int> {
  protected:
    // Levels the processor lacks are skipped. TearDown lifts the limit back to AVX512 so that
    // later tests are not held at this level.
    void SetUp() override {
        if (GetParam() > cpu_vector_isa())
            GTEST_SKIP() << "this processor lacks the level";
        kernels::limit_isa(GetParam());
    }
    void TearDown() override { kernels::limit_isa(VECTOR_AVX512); }
};

TEST_P(KernelOrder, VisitsEachCountedElementOncePerIterationInStrideOrder) {
    std::vector<double> a(300, 1.0), b(300 + 1024, 1.0);
    for (const Case &c : cases) {
        for (const Shape &s : shapes) {
            SCOPED_TRACE(std::string(c.name) + " stride " + std::to_string(s.stride) + " size " +
                         std::to_string(s.size) + " iters " + std::to_string(s.iters));
            recorded.clear();
            if (c.one_array) {
                c.one_array(a.data(), s.stride, s.size, s.iters);
            } else {
                c.two_arrays(a.data(), b.data(), s.stride, s.size, s.iters);
            }
            EXPECT_EQ(visits('a'), stride_order(s));
            // Single-array kernels must record no access to b at all.
            EXPECT_EQ(visits('b'), c.two_arrays ? stride_order(s) : std::vector<long>{});
        }
    }
}

TEST_P(KernelOrder, StrideOneRunsOnTheLevelsVectors) {
    // The level's value indexes this table, so the widest access must match the lane count at that
    // index, e.g. 8 elements at index 3.
    constexpr int lanes[] = {1, 2, 4, 8};
    std::vector<double> a(256, 1.0), b(256, 1.0);
    for (const Case &c : cases) {
        recorded.clear();
        if (c.one_array) {
            // Stride 1 over 256 elements counts them all, which gives whole vectors at every
            // width.
            c.one_array(a.data(), 1, 256, 1);
        } else {
            c.two_arrays(a.data(), b.data(), 1, 256, 1);
        }
        EXPECT_EQ(widest_access(), lanes[GetParam()]) << c.name;
    }
}

// Each instance is named after its level by vector_isa_name.
INSTANTIATE_TEST_SUITE_P(Levels, KernelOrder,
                         testing::Values(VECTOR_SCALAR, VECTOR_SSE2, VECTOR_AVX, VECTOR_AVX512),
                         [](const auto &info) { return std::string(vector_isa_name(info.param)); });

}  // namespace
