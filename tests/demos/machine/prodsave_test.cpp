// prodsave: its line, and multstore's call into the other unit with dest kept in a
// callee-saved register across it.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "demos_checks.h"
#include "machine_code.h"
#include "program.h"

namespace {

TEST(Prodsave, PrintsTheStoredProduct) {
    demos::expect_run("prodsave", "2 * 3 --> 6\n");
}

TEST(ProdsaveCode, MultstoreKeepsDestInACalleeSavedRegisterAcrossTheCall) {
    const std::set<std::string> callee_saved = {"%rbx", "%rbp", "%r12", "%r13", "%r14", "%r15"};
    auto code = support::disassemble(support::bin_path("prodsave"), "multstore");
    const std::string listing = support::listing(code);
    // dest arrives in %rdx, is moved to a callee-saved register that multstore itself saves,
    // and after the call the product in %rax is stored through that register.
    std::string keeper;
    for (const auto &insn : code) {
        if (insn.mnemonic == "mov" && insn.operands.starts_with("%rdx,")) {
            keeper = insn.operands.substr(5);
        }
    }
    ASSERT_TRUE(callee_saved.count(keeper)) << listing;
    bool saved = false, called = false, stored = false;
    for (const auto &insn : code) {
        saved |= insn.mnemonic == "push" && insn.operands == keeper;
        if (support::is_call(insn))
            called = support::targets(insn, "mult2");
        stored |= called && insn.mnemonic == "mov" && insn.operands == "%rax,(" + keeper + ")";
    }
    EXPECT_TRUE(saved) << listing;
    EXPECT_TRUE(called) << listing;
    EXPECT_TRUE(stored) << listing;
}

}  // namespace
