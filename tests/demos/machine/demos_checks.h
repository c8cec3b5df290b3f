// What the machine-level demonstration tests ask of a program's run and of a disassembled
// routine.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace demos {

// Runs build/bin/NAME without arguments: it prints exactly `out`, nothing on standard
// error, and ends with `status`.
inline void expect_run(const std::string &name, const std::string &out, int status = 0) {
    SCOPED_TRACE(name);
    auto run = support::run_program(name);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, out);
}

// The branch or call names `symbol` as its whole target ("call 1190 <rexp>"), not a place
// inside it ("jne 11a0 <rexp+0x10>").
inline bool targets(const support::Instruction &insn, const std::string &symbol) {
    const std::string tail = "<" + symbol + ">";
    return insn.operands.size() >= tail.size() &&
           insn.operands.compare(insn.operands.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool calls(const std::vector<support::Instruction> &code, const std::string &symbol) {
    for (const auto &insn : code) {
        if (insn.mnemonic == "call" && targets(insn, symbol))
            return true;
    }
    return false;
}

// A jump to the start of a routine: a call turned into a jump, or recursion into a loop.
inline bool jumps_to(const std::vector<support::Instruction> &code, const std::string &symbol) {
    for (const auto &insn : code) {
        if (insn.mnemonic.starts_with("j") && targets(insn, symbol))
            return true;
    }
    return false;
}

// The routine `caller` of build/bin/PROGRAM makes a real call to `callee`.
inline void expect_call(const std::string &program, const std::string &caller,
                        const std::string &callee) {
    auto code = support::disassemble(support::bin_path(program), caller);
    EXPECT_TRUE(calls(code, callee)) << caller << " does not call " << callee << ":\n"
                                     << support::listing(code);
}

}  // namespace demos
