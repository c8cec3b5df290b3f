// Machine code read back out of a built binary or object, and the questions the tests ask
// of it: what an instruction is (a call, a jump, a conditional jump), where it goes, which
// routines a routine calls or jumps to, and what its innermost loop does. Every
// disassembly test asks through these, so that a change in how objdump prints is mended in
// one place.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// One disassembled instruction: "lock addl $0x1,(%rax)" gives mnemonic "lock" and
// operands "addl $0x1,(%rax)"; "ret" gives "ret" and "".
struct Instruction {
    unsigned long address = 0;
    std::string mnemonic;
    std::string operands;
    std::string text;          // the whole instruction as objdump printed it
    unsigned long target = 0;  // where a direct jump or call goes; 0 for other instructions
};

using Code = std::vector<Instruction>;

// The instructions of one function of an ELF binary or object (objdump, AT&T syntax).
// Fails the current test (and returns nothing) when the symbol is not there.
Code disassemble(const std::string &binary, const std::string &symbol);
// The same instructions as printed text, one per line, for messages and regex checks.
std::string listing(const Code &code);
// The path of the running test program, to read its own routines back.
std::string this_executable();

// ---- One instruction ----
bool is_call(const Instruction &insn);
// Any jump, unconditional (jmp) or conditional (jge, jne, ...).
bool is_jump(const Instruction &insn);
bool is_conditional_jump(const Instruction &insn);
// A call or jump through a register or memory ("call *%rax", "jmp *0x8(%rip)").
bool is_indirect(const Instruction &insn);
// The symbol that a direct call or jump names, as objdump prints it between < and >:
// "puts@plt", "rexp", or "rexp+0x10" for a place inside rexp; "" for other instructions.
std::string target_symbol(const Instruction &insn);
// The routine a direct call or jump goes into, by its own name: "puts@plt" and
// "rexp+0x10" give "puts" and "rexp"; "" for other instructions.
std::string target_routine(const Instruction &insn);
// The call or jump names `symbol` as its whole target ("call 1190 <rexp>"), not a place
// inside it ("jne 11a0 <rexp+0x10>").
bool targets(const Instruction &insn, std::string_view symbol);

// ---- One routine's code ----
// A real call of `symbol` (as objdump names it, e.g. "leaf" or "puts@plt").
bool calls(const Code &code, std::string_view symbol);
// A jump to the start of `symbol`: a call turned into a jump, or recursion into a loop.
bool jumps_to(const Code &code, std::string_view symbol);
// The routines that the code calls or jumps into, other than `self`, by their own names.
std::set<std::string> callees(const Code &code, std::string_view self);
// Index of the first call whose target routine satisfies `wanted`; code.size() when none.
size_t first_call(const Code &code, const std::function<bool(const std::string &)> &wanted);
// Index of the instruction at `address`; code.size() when none starts there.
size_t index_at(const Code &code, unsigned long address);
// How many instructions have a mnemonic that begins with `prefix` ("cmov", "idiv", "jge").
int count_mnemonic(const Code &code, std::string_view prefix);
// The innermost loop: the instructions from the target of the first backward conditional
// jump up to that jump. Empty when the code has no such jump.
Code loop_body(const Code &code);

// The routine `caller` of `binary` makes a real call to `callee`; fails the test with the
// caller's listing when it does not.
void expect_call(const std::string &binary, const std::string &caller, const std::string &callee);

}  // namespace support
