// bareprog: silent and successful; proca's frame of 736 bytes below the stack pointer plus
// the red zone, its array elements at fixed offsets and the one element at a variable index.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Bareprog, PrintsNothingAndSucceeds) {
    demos::expect_run("bareprog", "");
}

long displacement(const std::string &text) {
    if (text.empty())
        return 0;
    return std::stol(text, nullptr, 16);
}

class BareprogCode : public ::testing::Test {
  protected:
    const std::vector<support::Instruction> code =
        support::disassemble(support::bin_path("bareprog"), "proca");
    const std::string listing = support::listing(code);
};

TEST_F(BareprogCode, ReservesItsFrameBelowTheStackPointerAndCallsNothing) {
    ASSERT_GE(code.size(), 3u) << listing;
    EXPECT_EQ(code.front().text, "sub    $0x2e0,%rsp") << listing;
    EXPECT_EQ(code[code.size() - 2].text, "add    $0x2e0,%rsp") << listing;
    EXPECT_EQ(code.back().mnemonic, "ret") << listing;
    for (const auto &insn : code) {
        EXPECT_FALSE(support::is_call(insn)) << listing;
        EXPECT_NE(insn.mnemonic, "push") << listing;
    }
}

TEST_F(BareprogCode, ReachesTheLocalsAtFixedOffsetsInsideTheFrame) {
    const std::regex fixed("(-?0x[0-9a-f]+)?\\(%rsp\\)");
    const std::regex indexed("(-?0x[0-9a-f]+)?\\(%rsp,%rdx,8\\)");
    std::set<long> offsets;
    long base = 0;
    bool found_indexed = false;
    for (const auto &insn : code) {
        std::smatch match;
        if (std::regex_search(insn.operands, match, indexed)) {
            base = displacement(match[1]);
            found_indexed = true;
        } else if (std::regex_search(insn.operands, match, fixed)) {
            offsets.insert(displacement(match[1]));
        }
    }
    // b[j] is read at base + 8j: base is b[0]. The fixed elements and v sit relative to it.
    ASSERT_TRUE(found_indexed) << listing;
    std::set<long> expected = {base - 16};
    for (long index : {3, 10, 24, 33, 72})
        expected.insert(base + 8 * index);
    EXPECT_EQ(offsets, expected) << listing;
    // Everything lies between the bottom of the red zone and the return address, and the
    // red zone is really used.
    for (long offset : expected) {
        EXPECT_GE(offset, -128) << listing;
        EXPECT_LE(offset + 8, 736) << listing;
    }
    EXPECT_LT(*expected.begin(), 0) << listing;
}

TEST_F(BareprogCode, WritesTheCallersArrayAtAFixedAndAVariableIndex) {
    std::set<std::string> expected = {"0x28(%rdi),%rax", "%rax,0x88(%rdi)", "%rax,(%rdi,%rsi,8)"};
    std::set<std::string> seen;
    for (const auto &insn : code) {
        if (expected.count(insn.operands))
            seen.insert(insn.operands);
    }
    EXPECT_EQ(seen, expected) << listing;
}

TEST(BareprogMain, CallsProca) {
    support::expect_call(support::bin_path("bareprog"), "main", "proca");
}

}  // namespace
