// Questions the machine-level demonstration tests ask of a disassembled routine.
#pragma once

#include <string>
#include <vector>

#include "program.h"

namespace demos {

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

}  // namespace demos
