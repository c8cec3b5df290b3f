/*
 * Runs objdump on one symbol of a binary, parses its text listing into Instruction records, and
 * answers questions about them with string tests on mnemonics and operands. disassemble fills each
 * record's target through target_symbol, so the parser and the questions agree on what a direct
 * destination looks like. The classifiers look only at the mnemonic's prefix and the operand text;
 * the questions about a whole routine loop over a Code and combine them. Failures are reported
 * through gtest's ADD_FAILURE and EXPECT, so these helpers must run inside a test.
 */
#include "machine_code.h"

#include <unistd.h>

#include <climits>
#include <sstream>

#include <gtest/gtest.h>

#include "program.h"

namespace support {

Code disassemble(const std::string &binary, const std::string &symbol) {
    // --disassemble limits the listing to that one function; --no-show-raw-insn drops the byte
    // column, so each instruction line is an address, a colon, a tab and the instruction.
    Outcome dump = run({"objdump", "-d", "--no-show-raw-insn", "--disassemble=" + symbol, binary});
    Code code;
    if (dump.status != 0) {
        ADD_FAILURE() << "objdump failed on " << binary << ": " << dump.err;
        return code;
    }
    // Lines before the symbol's header are objdump's preamble; the first blank line after the
    // header ends the function.
    bool inside = false;
    for (const std::string &line : lines(dump.out)) {
        if (line.find("<" + symbol + ">:") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (line.empty())
            break;
        size_t tab = line.find('\t');
        // An instruction line has its colon before its first tab; any other line inside the
        // function is skipped.
        if (tab == std::string::npos || line.find(':') > tab)
            continue;
        Instruction insn;
        // The address is the hex before the colon; stoul skips the leading spaces, so "
        // 1149:\tpush %rbp" gives 0x1149.
        insn.address = std::stoul(line.substr(0, line.find(':')), nullptr, 16);
        insn.text = line.substr(tab + 1);
        std::istringstream words(insn.text);
        words >> insn.mnemonic;
        // std::ws drops the spaces between mnemonic and operands; getline keeps the rest,
        // including any "# ..." note objdump appends.
        std::getline(words >> std::ws, insn.operands);
        // Only operands of the form "HEX <symbol>" get a target; stoul reads the hex and stops at
        // the space.
        if (!target_symbol(insn).empty())
            insn.target = std::stoul(insn.operands, nullptr, 16);
        code.push_back(insn);
    }
    if (code.empty())
        ADD_FAILURE() << "no instructions for " << symbol << " in " << binary;
    return code;
}

std::string listing(const Code &code) {
    std::string text;
    for (const auto &insn : code)
        text += insn.text + "\n";
    return text;
}

std::string this_executable() {
    char path[PATH_MAX];
    // One byte is held back from the buffer; on failure length is -1 and the returned path is
    // empty.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    EXPECT_GT(length, 0) << "cannot read /proc/self/exe";
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

// objdump prints "call" for x86-64 code and "calll"/"callq" in some versions and modes.
bool is_call(const Instruction &insn) {
    return insn.mnemonic.starts_with("call");
}

bool is_jump(const Instruction &insn) {
    // Any mnemonic of at least two characters that starts with j counts, which covers jmp and
    // every conditional form.
    return insn.mnemonic.size() > 1 && insn.mnemonic[0] == 'j';
}

bool is_conditional_jump(const Instruction &insn) {
    // jmp and its suffixed forms such as jmpq are the unconditional jumps; every other j mnemonic
    // is treated as conditional.
    return is_jump(insn) && !insn.mnemonic.starts_with("jmp");
}

bool is_indirect(const Instruction &insn) {
    // objdump prints an indirect destination with a leading '*'.
    return (is_call(insn) || is_jump(insn)) && insn.operands.starts_with('*');
}

// A direct destination reads "ADDRESS <symbol+offset>"; the address may be 0 in an object.
std::string target_symbol(const Instruction &insn) {
    const std::string &ops = insn.operands;
    // hex_end 0 means no leading address and npos means nothing follows it; after the address must
    // come " <", and the text must end in '>'. For "1190 <rexp>" hex_end is 4, giving substr(6,
    // 11-4-3) = "rexp". "0x2fe2(%rip),..." fails because 'x' stops the hex at 1.
    const size_t hex_end = ops.find_first_not_of("0123456789abcdef");
    if (hex_end == 0 || hex_end == std::string::npos || ops.compare(hex_end, 2, " <") != 0 ||
        !ops.ends_with('>'))
        return "";
    return ops.substr(hex_end + 2, ops.size() - hex_end - 3);
}

std::string target_routine(const Instruction &insn) {
    const std::string symbol = target_symbol(insn);
    // Cuts at the first @ or +, so "puts@plt" gives "puts" and "rexp+0x10" gives "rexp"; a name
    // with neither stays whole.
    return symbol.substr(0, symbol.find_first_of("@+"));
}

bool targets(const Instruction &insn, std::string_view symbol) {
    // An empty symbol never matches, even against an instruction whose target_symbol is itself
    // empty.
    return !symbol.empty() && target_symbol(insn) == symbol;
}

bool calls(const Code &code, std::string_view symbol) {
    for (const auto &insn : code) {
        if (is_call(insn) && targets(insn, symbol))
            return true;
    }
    return false;
}

bool jumps_to(const Code &code, std::string_view symbol) {
    for (const auto &insn : code) {
        if (is_jump(insn) && targets(insn, symbol))
            return true;
    }
    return false;
}

std::set<std::string> callees(const Code &code, std::string_view self) {
    std::set<std::string> names;
    for (const auto &insn : code) {
        // Jumps count as well, so a call that became a jmp still names its callee; jumps to places
        // inside self are removed by the self check.
        if (!is_call(insn) && !is_jump(insn))
            continue;
        const std::string routine = target_routine(insn);
        if (!routine.empty() && routine != self)
            names.insert(routine);
    }
    return names;
}

size_t first_call(const Code &code, const std::function<bool(const std::string &)> &wanted) {
    for (size_t i = 0; i < code.size(); ++i) {
        if (is_call(code[i]) && wanted(target_routine(code[i])))
            return i;
    }
    return code.size();
}

size_t index_at(const Code &code, unsigned long address) {
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i].address == address)
            return i;
    }
    return code.size();
}

int count_mnemonic(const Code &code, std::string_view prefix) {
    int count = 0;
    for (const auto &insn : code)
        count += insn.mnemonic.starts_with(prefix);
    return count;
}

Code loop_body(const Code &code) {
    for (const auto &jump : code) {
        // A backward conditional jump has a nonzero target at or before its own address. The body
        // is every instruction from that target through the jump, inclusive, and the first such
        // jump in the listing decides it.
        if (!is_conditional_jump(jump) || jump.target == 0 || jump.target > jump.address)
            continue;
        Code body;
        for (const auto &insn : code) {
            if (insn.address >= jump.target && insn.address <= jump.address)
                body.push_back(insn);
        }
        return body;
    }
    return {};
}

void expect_call(const std::string &binary, const std::string &caller, const std::string &callee) {
    const Code code = disassemble(binary, caller);
    EXPECT_TRUE(calls(code, callee)) << caller << " does not call " << callee << ":\n"
                                     << listing(code);
}

}  // namespace support
