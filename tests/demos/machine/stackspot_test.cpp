// stackspot: one line with the address of a local of main, on x86-64 and on i386.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "machine_code.h"
#include "program.h"

namespace {

TEST(Stackspot, X86_64ShowsAStackAddressHighInTheUserSpace) {
    auto run = support::run_program("stackspot");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::smatch match;
    // The whole output must be exactly this one line, with 1 to 16 hex digits of address.
    ASSERT_TRUE(std::regex_match(run.out, match, std::regex("local at 0x([0-9a-f]{1,16})\n")))
        << run.out;
    // 1ULL << 46 is 0x400000000000, so the printed stack address must be at least that large.
    EXPECT_GE(std::stoull(match[1], nullptr, 16), 1ULL << 46) << run.out;
}

TEST(Stackspot, I386ShowsA32BitAddress) {
    const std::string binary = support::bin_path("i386/stackspot");
    // ELF class 1 is ELFCLASS32, the check that the i386 build really is 32-bit before it runs.
    EXPECT_EQ(support::elf_target(binary).elf_class, 1) << "not a 32-bit ELF file";
    auto run = support::run({binary});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::regex_match(run.out, std::regex("local at 0x[0-9a-f]{1,8}\n"))) << run.out;
}

TEST(StackspotCode, I386MainAlignsItsStackPointerDownTo16) {
    auto main = support::disassemble(support::bin_path("i386/stackspot"), "main");
    bool aligns = false;
    for (const auto &insn : main) {
        // This and clears the low four bits of %esp, rounding it down to a multiple of 16; for
        // example, 0xffffd5c8 becomes 0xffffd5c0.
        aligns |= insn.mnemonic == "and" && insn.operands == "$0xfffffff0,%esp";
    }
    EXPECT_TRUE(aligns) << support::listing(main);
}

}  // namespace
