/*
 * Runs the built ptrwidth program and checks its one output line, an empty standard error and a
 * zero status. It then disassembles two of its routines to show that each answer is fixed when the
 * program is compiled. For each symbol the second test requires that there is no jump and no call,
 * and that one instruction's operands match the expected immediate load.
 */
#include "machine_code.h"
#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Ptrwidth, ReportsA32BitMachineOnThis64BitOne) {
    support::Outcome o = support::run_program("ptrwidth");
    EXPECT_EQ(support::lines(o.out), std::vector<std::string>{"On this 32-bit machine, 32? = Yes"});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

// Both answers are settled while compiling: each routine returns a constant, with no loop
// and no call left to run.
TEST(Ptrwidth, BothRoutinesReturnConstants) {
    struct Routine {
        const char *symbol;
        const char *constant;
    };
    for (const Routine &r :
         {Routine{"find_word_size", "$0x20,%eax"}, Routine{"bad_int_size_is_32", "$0x1,%eax"}}) {
        SCOPED_TRACE(r.symbol);
        auto code = support::disassemble(support::bin_path("ptrwidth"), r.symbol);
        ASSERT_FALSE(code.empty());
        bool loads_constant = false;
        for (const support::Instruction &insn : code) {
            EXPECT_FALSE(support::is_jump(insn)) << support::listing(code);
            EXPECT_FALSE(support::is_call(insn)) << support::listing(code);
            // Operands are compared as whole text, so the match depends on the disassembler's AT&T
            // spelling of the move into %eax; $0x20 is 32 and $0x1 is 1.
            loads_constant = loads_constant || insn.operands == r.constant;
        }
        EXPECT_TRUE(loads_constant) << support::listing(code);
    }
}

}  // namespace
