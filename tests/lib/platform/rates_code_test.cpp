// The core's rate counts one addition a cycle only if the chain's loop is what its comment
// says: one register addition feeding the next, and nothing through memory.
#include <string>

#include <gtest/gtest.h>

#include "machine_code.h"
#include "rates.h"

namespace {

TEST(AddChain, ItsLoopAddsInRegistersOnly) {
    add_chain(1);  // linked from the platform library, and read back out of this program
    const support::Code body =
        support::loop_body(support::disassemble(support::this_executable(), "add_chain"));
    ASSERT_FALSE(body.empty());
    int register_adds = 0;
    for (const support::Instruction &insn : body) {
        EXPECT_EQ(insn.operands.find('('), std::string::npos) << support::listing(body);
        register_adds +=
            insn.mnemonic.rfind("add", 0) == 0 && insn.operands.find('$') == std::string::npos;
    }
    EXPECT_EQ(register_adds, 1) << support::listing(body);
}

}  // namespace
