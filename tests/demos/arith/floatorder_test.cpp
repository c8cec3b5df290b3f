#include "floatorder.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// When set, f2u records each argument it is called with.
std::vector<float> *f2u_calls = nullptr;

}  // namespace

// The conversion floatorder leaves to the program: the argument's bit pattern.
extern "C" unsigned f2u(float x) {
    if (f2u_calls != nullptr) {
        f2u_calls->push_back(x);
    }
    return std::bit_cast<std::uint32_t>(x);
}

namespace {

// The reference: how many of the two arguments have their sign bit set, found without
// looking at bit patterns.
int sign_count(float x, float y) {
    return static_cast<int>(std::signbit(x)) + static_cast<int>(std::signbit(y));
}

TEST(FloatOrder, AddsTheSignBitsOfBothArguments) {
    struct Case {
        float x, y;
        int expected;
    };
    const Case cases[] = {{1.0f, 2.0f, 0}, {-1.0f, 2.0f, 1}, {2.0f, -1.0f, 1}, {-0.0f, -3.0f, 2}};
    for (const Case &c : cases) {
        EXPECT_EQ(float_ge(c.x, c.y), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(float_le(c.x, c.y), c.expected) << c.x << ", " << c.y;
    }
}

TEST(FloatOrder, ConvertsTheFirstArgumentFirst) {
    std::vector<float> calls;
    f2u_calls = &calls;
    float_ge(1.5f, -2.5f);
    float_le(3.0f, 4.0f);
    f2u_calls = nullptr;
    EXPECT_EQ(calls, (std::vector<float>{1.5f, -2.5f, 3.0f, 4.0f}));
}

TEST(FloatOrder, AgreesWithTheSignBitsOnSpecialValues) {
    using limits = std::numeric_limits<float>;
    std::vector<float> values = {0.0f,
                                 1.0f,
                                 limits::infinity(),
                                 limits::quiet_NaN(),
                                 limits::denorm_min(),
                                 limits::min() / 2,  // a larger denormal
                                 limits::min(),
                                 limits::max(),
                                 1e-30f};
    for (size_t i = 0, n = values.size(); i < n; i++) {
        values.push_back(-values[i]);
    }
    for (float x : values) {
        for (float y : values) {
            EXPECT_EQ(float_ge(x, y), sign_count(x, y)) << x << ", " << y;
            EXPECT_EQ(float_le(x, y), sign_count(x, y)) << x << ", " << y;
        }
    }
}

// Bit patterns spread over the whole 32-bit space, NaNs with payloads included.
TEST(FloatOrder, AgreesWithTheSignBitsOnManyBitPatterns) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next_pattern = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 32);
    };
    for (int i = 0; i < 200000; i++) {
        float x = std::bit_cast<float>(next_pattern());
        float y = std::bit_cast<float>(next_pattern());
        ASSERT_EQ(float_ge(x, y), sign_count(x, y)) << std::hex << std::bit_cast<std::uint32_t>(x)
                                                    << ", " << std::bit_cast<std::uint32_t>(y);
        ASSERT_EQ(float_le(x, y), sign_count(x, y)) << std::hex << std::bit_cast<std::uint32_t>(x)
                                                    << ", " << std::bit_cast<std::uint32_t>(y);
    }
}

}  // namespace
