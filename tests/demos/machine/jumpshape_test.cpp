// jumpshape: exit status 254, and loop's shape: a jump at the start into the test at the
// bottom, which branches back up to the body.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Jumpshape, EndsWithTheLowByteOfLoopOfMinusTwo) {
    demos::expect_run("jumpshape", "", 254);
}

// The status must come from running the loop, not from a value the compiler worked out
// in main's place.
TEST(JumpshapeCode, MainCallsLoop) {
    support::expect_call(support::bin_path("jumpshape"), "main", "loop");
}

TEST(JumpshapeCode, LoopJumpsToItsTestAtTheBottom) {
    auto code = support::disassemble(support::bin_path("jumpshape"), "loop");
    ASSERT_FALSE(code.empty());
    std::string listing;
    for (const auto &insn : code)
        listing += std::to_string(insn.address) + " " + insn.mnemonic + "\n";

    // The first branch is an unconditional jump forward.
    size_t entry = 0;
    while (entry < code.size() && !support::is_jump(code[entry]))
        ++entry;
    ASSERT_LT(entry, code.size()) << listing;
    EXPECT_EQ(code[entry].mnemonic, "jmp") << listing;
    const unsigned long test_address = code[entry].target;
    ASSERT_GT(test_address, code[entry].address) << listing;

    // At its target: the test, then a conditional branch back above the test; the body
    // between them shifts right arithmetically; the routine returns after the loop.
    const size_t test = support::index_at(code, test_address);
    ASSERT_LT(test + 2, code.size()) << listing;
    EXPECT_TRUE(code[test].mnemonic == "test" || code[test].mnemonic == "cmp") << listing;
    EXPECT_EQ(code[test + 1].mnemonic, "jg") << listing;
    const unsigned long body_address = code[test + 1].target;
    EXPECT_GT(body_address, code[entry].address) << listing;
    EXPECT_LT(body_address, test_address) << listing;
    bool shifts = false;
    for (size_t i = entry + 1; i < test; ++i) {
        if (code[i].address >= body_address)
            shifts |= code[i].mnemonic == "sar";
    }
    EXPECT_TRUE(shifts) << listing;
    EXPECT_EQ(code[test + 2].mnemonic, "ret") << listing;
}

}  // namespace
