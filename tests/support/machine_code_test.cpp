/*
 * Tests the machine-code helpers in two ways: by disassembling three small extern "C" functions
 * compiled into this test program, and by feeding hand-made Instruction records written the way
 * objdump prints them. extern "C" keeps the symbols unmangled so disassemble can find them by
 * plain name, and noinline keeps each one a separate function with a real call between them. The
 * hand-made cases fix how each question treats calls, jumps, linkage stubs, offsets and indirect
 * forms, independent of what the compiler emits.
 */
#include "machine_code.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

using support::Code;
using support::Instruction;

extern "C" [[gnu::noinline]] int support_probe_add(int a, int b) {
    return a + b;
}

// The step of 3 and the empty asm, which claims to change steps on every round, stop the compiler
// from replacing the loop with a formula, so a backward conditional jump remains for loop_body to
// find.
extern "C" [[gnu::noinline]] long support_probe_count(long n) {
    long steps = 0;
    for (long i = 0; i < n; i += 3) {
        steps += i;
        asm volatile("" : "+r"(steps));
    }
    return steps;
}

extern "C" [[gnu::noinline]] int support_probe_caller(int a) {
    return support_probe_add(a, 1) * 3;
}

TEST(Disassemble, FindsTheInstructionsOfOneFunction) {
    const std::string self = support::this_executable();
    // 62 is EM_X86_64 in the ELF header's machine field; the mnemonics checked below are x86-64
    // ones.
    EXPECT_EQ(support::elf_target(self).machine, 62);
    auto code = support::disassemble(self, "support_probe_add");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code.back().mnemonic, "ret") << support::listing(code);
    // Addresses in the listing must rise from one instruction to the next.
    for (size_t i = 1; i < code.size(); ++i)
        EXPECT_GT(code[i].address, code[i - 1].address);
    // The compiler may add with either add or lea; either one shows the body was read.
    EXPECT_TRUE(std::regex_search(support::listing(code), std::regex("\\b(add|lea)")))
        << support::listing(code);
}

TEST(Disassemble, GivesAddressesAndBranchTargets) {
    auto code = support::disassemble(support::this_executable(), "support_probe_count");
    ASSERT_FALSE(code.empty());
    const unsigned long first = code.front().address, last = code.back().address;
    int branches = 0;
    for (const auto &insn : code) {
        // Calls are skipped. Any other non-jump must carry target 0, and every jump must land
        // within this function's first and last addresses, under its own symbol.
        if (support::is_call(insn))
            continue;
        if (!support::is_jump(insn)) {
            EXPECT_EQ(insn.target, 0u) << insn.text;
            continue;
        }
        ++branches;
        EXPECT_GE(insn.target, first) << insn.text;
        EXPECT_LE(insn.target, last) << insn.text;
        EXPECT_TRUE(support::target_symbol(insn).starts_with("support_probe_count")) << insn.text;
    }
    EXPECT_GT(branches, 0) << support::listing(code);
    const Code body = support::loop_body(code);
    ASSERT_FALSE(body.empty()) << support::listing(code);
    EXPECT_TRUE(support::is_conditional_jump(body.back())) << support::listing(body);
    // The loop begins at the target of the jump that closes it.
    EXPECT_EQ(body.front().address, body.back().target);
}

TEST(Disassemble, SeesARealCall) {
    const std::string self = support::this_executable();
    auto code = support::disassemble(self, "support_probe_caller");
    EXPECT_TRUE(support::calls(code, "support_probe_add")) << support::listing(code);
    EXPECT_TRUE(support::callees(code, "support_probe_caller").contains("support_probe_add"));
    // support_probe_count is in the binary but is never called here, so a false positive would
    // show.
    EXPECT_FALSE(support::calls(code, "support_probe_count"));
    support::expect_call(self, "support_probe_caller", "support_probe_add");
}

// Instructions as objdump prints them in linked programs and in objects.
TEST(Instructions, KindAndDestination) {
    // Each case gives the expected answer of every classifier. "callq" with address 0 is how an
    // unrelocated call reads in an object file, and the "# 4018 <...>" notes must not be mistaken
    // for direct targets.
    struct Case {
        Instruction insn;
        bool call, jump, conditional, indirect;
        std::string symbol, routine;
    } cases[] = {
        {{0, "call", "1190 <rexp>"}, true, false, false, false, "rexp", "rexp"},
        {{0, "call", "1030 <puts@plt>"}, true, false, false, false, "puts@plt", "puts"},
        {{0, "callq", "0 <xorexchange>"}, true, false, false, false, "xorexchange", "xorexchange"},
        {{0, "jne", "11a0 <rexp+0x10>"}, false, true, true, false, "rexp+0x10", "rexp"},
        {{0, "jmp", "11a0 <rexp+0x10>"}, false, true, false, false, "rexp+0x10", "rexp"},
        {{0, "call", "*%rax"}, true, false, false, true, "", ""},
        {{0, "jmp", "*0x2fe2(%rip)        # 4018 <puts@GLIBC_2.2.5>"},
         false,
         true,
         false,
         true,
         "",
         ""},
        {{0, "mov", "0x2fe2(%rip),%rax        # 4010 <counter>"},
         false,
         false,
         false,
         false,
         "",
         ""},
        {{0, "ret", ""}, false, false, false, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.insn.mnemonic + " " + c.insn.operands);
        EXPECT_EQ(support::is_call(c.insn), c.call);
        EXPECT_EQ(support::is_jump(c.insn), c.jump);
        EXPECT_EQ(support::is_conditional_jump(c.insn), c.conditional);
        EXPECT_EQ(support::is_indirect(c.insn), c.indirect);
        EXPECT_EQ(support::target_symbol(c.insn), c.symbol);
        EXPECT_EQ(support::target_routine(c.insn), c.routine);
        // targets against a case's own symbol holds exactly when that symbol is non-empty, because
        // an empty symbol never matches.
        EXPECT_EQ(support::targets(c.insn, c.symbol), !c.symbol.empty());
    }
    // The whole target, not a place inside it or the routine behind a linkage stub.
    EXPECT_FALSE(support::targets({0, "jne", "11a0 <rexp+0x10>"}, "rexp"));
    // targets compares the whole symbol, so "puts@plt" is not "puts".
    EXPECT_FALSE(support::targets({0, "call", "1030 <puts@plt>"}, "puts"));
}

// A routine `self` at 0x10 that allocates, reads the clock, loops, and ends in a jump.
const Code sample = {
    {0x10, "push", "%rbx"},        {0x11, "call", "1000 <_Znwm@plt>"},
    {0x16, "call", "30 <now_ns>"}, {0x1b, "jmp", "22 <self+0x12>"},
    {0x1d, "add", "%rdi,%rax"},    {0x20, "dec", "%rsi"},
    {0x22, "cmp", "$0x0,%rsi"},    {0x26, "jne", "1d <self+0xd>"},
    {0x28, "call", "10 <self>"},   {0x2d, "jmp", "50 <other>"},
};

// sample leaves every target 0, so this loop fills targets the way disassemble would: "1d
// <self+0xd>" on the jne at 0x26 gives 0x1d.
TEST(Questions, CallsJumpsAndCallees) {
    Code code = sample;
    for (auto &insn : code)
        insn.target =
            support::target_symbol(insn).empty() ? 0 : std::stoul(insn.operands, nullptr, 16);
    EXPECT_TRUE(support::calls(code, "now_ns"));
    EXPECT_TRUE(support::calls(code, "_Znwm@plt"));
    EXPECT_FALSE(support::calls(code, "other")) << "reached by a jump, not a call";
    EXPECT_TRUE(support::jumps_to(code, "other"));
    // self's jumps go to self+0x12 and self+0xd, places inside it, and its one use of "<self>" is
    // a call, so jumps_to(self) is false.
    EXPECT_FALSE(support::jumps_to(code, "self")) << "jumps inside itself only";
    // _Znwm@plt yields _Znwm; the call to self and the jumps inside it are removed by name.
    EXPECT_EQ(support::callees(code, "self"), (std::set<std::string>{"_Znwm", "now_ns", "other"}));
    EXPECT_EQ(support::first_call(code, [](const std::string &r) { return r.starts_with("_Znw"); }),
              1u);
    EXPECT_EQ(support::first_call(code, [](const std::string &r) { return r == "now_ns"; }), 2u);
    EXPECT_EQ(support::first_call(code, [](const std::string &r) { return r == "free"; }),
              code.size());
    // The addresses 0x10, 0x11, 0x16, 0x1b, 0x1d, 0x20, 0x22 put 0x22 at index 6; 0x23 falls
    // inside that instruction, so no instruction starts there.
    EXPECT_EQ(support::index_at(code, 0x22), 6u);
    EXPECT_EQ(support::index_at(code, 0x23), code.size());
    // The calls are at 0x11, 0x16 and 0x28; the j mnemonics are the jmp at 0x1b, the jne at 0x26
    // and the jmp at 0x2d.
    EXPECT_EQ(support::count_mnemonic(code, "call"), 3);
    EXPECT_EQ(support::count_mnemonic(code, "j"), 3);
    EXPECT_EQ(support::count_mnemonic(code, "jne"), 1);

    // The forward jump enters the loop; the backward conditional jump closes it.
    const Code body = support::loop_body(code);
    // The jmp at 0x1b is forward and unconditional; the jne at 0x26 jumps back to 0x1d, so the
    // body is 0x1d, 0x20, 0x22, 0x26.
    ASSERT_EQ(body.size(), 4u) << support::listing(body);
    EXPECT_EQ(body.front().address, 0x1du);
    EXPECT_EQ(body.back().address, 0x26u);
    // The first four instructions hold only the forward jmp, so there is no loop.
    EXPECT_TRUE(support::loop_body(Code(code.begin(), code.begin() + 4)).empty());
}

}  // namespace
