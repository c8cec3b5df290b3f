// The core's rate counts one addition a cycle only if the chain's loop is what its comment
// says: a block of register additions each feeding the next, nothing through memory, and
// so little else that the loop's own work cannot slow the chain even when a sibling thread
// takes half of the core's front end.
#include <string>

#include <gtest/gtest.h>

#include "machine_code.h"
#include "rates.h"

namespace {

TEST(AddChain, ItsLoopIsABlockOfRegisterAdditions) {
    add_chain(1);  // linked from the platform library, and read back out of this program
    const support::Code body =
        support::loop_body(support::disassemble(support::this_executable(), "add_chain"));
    ASSERT_FALSE(body.empty());
    int register_adds = 0;
    std::string chained;
    for (const support::Instruction &insn : body) {
        EXPECT_EQ(insn.operands.find('('), std::string::npos) << support::listing(body);
        if (insn.mnemonic.rfind("add", 0) == 0 && insn.operands.find('$') == std::string::npos) {
            ++register_adds;
            // Every addition writes the same register: one chain, not several in parallel.
            const std::string target = insn.operands.substr(insn.operands.rfind(',') + 1);
            EXPECT_TRUE(chained.empty() || target == chained) << support::listing(body);
            chained = target;
        }
    }
    EXPECT_EQ(register_adds, GROUNDWORK_CHAIN_BLOCK) << support::listing(body);
    // The counter's step, its compare and the branch: a few instructions beside the block.
    EXPECT_LE(body.size() - register_adds, 4u) << support::listing(body);
}

}  // namespace
