#include "floatorder.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// The sign bit as the float's own storage holds it: the top bit of its last byte on this
// little-endian machine, read without f2u and without shifting a 32-bit pattern.
static_assert(std::endian::native == std::endian::little);
int stored_sign(float x) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    return (bytes[sizeof x - 1] & 0x80) != 0;
}

std::string hex(float x) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", std::bit_cast<std::uint32_t>(x));
    return text;
}

// Both signs of every exponent, the all-zero and all-one ones included (zeros, denormals,
// infinities, NaNs), each with the smallest, a middle and the largest fraction.
std::vector<float> every_kind_of_float() {
    std::vector<float> values;
    for (std::uint32_t sign : {0u, 1u}) {
        for (std::uint32_t exponent = 0; exponent < 256; exponent++) {
            for (std::uint32_t fraction : {0x000000u, 0x000001u, 0x400000u, 0x2AAAAAu, 0x7FFFFFu}) {
                values.push_back(std::bit_cast<float>(sign << 31 | exponent << 23 | fraction));
            }
        }
    }
    return values;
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

// Every pair of the sweep, and random bit patterns (NaNs with payloads among them): both
// routines give the number of sign bits that the two floats' bytes hold.
TEST(FloatOrder, CountsTheSignBitsTheFloatsStore) {
    const std::vector<float> values = every_kind_of_float();
    auto check = [](float x, float y) {
        const int expected = stored_sign(x) + stored_sign(y);
        if (float_ge(x, y) != expected || float_le(x, y) != expected) {
            ADD_FAILURE() << hex(x) << ", " << hex(y) << ": float_ge " << float_ge(x, y)
                          << ", float_le " << float_le(x, y) << ", sign bits " << expected;
            return false;
        }
        return true;
    };
    for (float x : values) {
        for (float y : values) {
            if (!check(x, y))
                return;
        }
    }
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next_pattern = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 32);
    };
    for (int i = 0; i < 200000; i++) {
        const float x = std::bit_cast<float>(next_pattern());
        if (!check(x, std::bit_cast<float>(next_pattern())))
            return;
    }
}

// Where the order is defined and no zero blurs it (zeros of both signs compare equal; NaNs
// compare with nothing), the sign bits are the order against zero: both routines count the
// arguments that compare below zero. A count of 1 already settles the pair's order, which
// is where the unfinished routines agree with a finished comparison.
TEST(FloatOrder, CountsTheArgumentsOrderedBelowZero) {
    std::vector<float> numbers;
    for (float v : every_kind_of_float()) {
        if (!std::isnan(v) && v != 0.0f)
            numbers.push_back(v);
    }
    for (float x : numbers) {
        for (float y : numbers) {
            const int below = (x < 0.0f) + (y < 0.0f);
            const int ge = float_ge(x, y);
            const int le = float_le(x, y);
            if (ge != below || le != below || (below == 1 && (x < y) != (x < 0.0f))) {
                FAIL() << x << " (" << hex(x) << "), " << y << " (" << hex(y) << "): float_ge "
                       << ge << ", float_le " << le << ", below zero " << below;
            }
        }
    }
}

}  // namespace
