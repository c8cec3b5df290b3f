// bitmask as a user runs it: four lines per pair of operands, or the usage line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program.h"

namespace {

std::string hex(unsigned v) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// The four lines for operands x and m, from the plain operators.
std::string expected(unsigned x, unsigned m) {
    const std::string args = "(" + hex(x) + ", " + hex(m) + ") --> ";
    return "Bit Set" + args + hex(x | m) + "\n" + "Bit Clear" + args + hex(x & ~m) + "\n" + "Or" +
           args + hex(x | m) + "\n" + "Xor" + args + hex(x ^ m) + "\n";
}

TEST(Bitmask, SetClearOrAndXor) {
    const support::Outcome r = support::run_program("bitmask", {"0x69", "0x55"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(support::lines(r.out), (std::vector<std::string>{
                                         "Bit Set(0x69, 0x55) --> 0x7d",
                                         "Bit Clear(0x69, 0x55) --> 0x28",
                                         "Or(0x69, 0x55) --> 0x7d",
                                         "Xor(0x69, 0x55) --> 0x3c",
                                     }));
}

// Hexadecimal with or without 0x, all 32 bits, and text without digits read as 0.
TEST(Bitmask, OperandsOfEveryForm) {
    struct Case {
        std::string x_text, m_text;
        unsigned x, m;
    };
    const Case cases[] = {
        {"ffffffff", "0F0F0F0F", 0xffffffff, 0x0f0f0f0f},
        {"0xdeadbeef", "0x80000001", 0xdeadbeef, 0x80000001},
        {"12", "0", 0x12, 0},
        {"zz", "0x5", 0, 5},
    };
    for (const Case &c : cases) {
        const support::Outcome r = support::run_program("bitmask", {c.x_text, c.m_text});
        EXPECT_EQ(r.out, expected(c.x, c.m)) << c.x_text << " " << c.m_text;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Bitmask, WrongArgumentCountPrintsUsageAndFails) {
    const std::string usage = "Usage: " + support::bin_path("bitmask") + " x m\n";
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{}, {"0x69"}, {"0x69", "0x55", "0x1"}}) {
        const support::Outcome r = support::run_program("bitmask", args);
        EXPECT_EQ(r.out, usage) << args.size() << " arguments";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
