/*
 * Checks that negliteral is a 32-bit i386 ELF executable and that a run prints the word size, two
 * pairs of verdicts and six expressions, with nothing on stderr and status 0.
 */
#include "program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Negliteral, IsA32BitX86Executable) {
    const support::ElfTarget target = support::elf_target(support::bin_path("negliteral"));
    // In the ELF standard, class 1 is ELFCLASS32 and machine 3 is EM_386. Either mismatch means
    // the build is not the 32-bit one these lines expect.
    EXPECT_EQ(target.elf_class, 1) << "not a 32-bit ELF file";
    EXPECT_EQ(target.machine, 3) << "not built for i386";
}

// Under C90 with a 32-bit long, 2147483649 is unsigned long: its line and its negation's
// line show 2147483648, where the x86-64 build shows a signed result.
TEST(Negliteral, PrintsTheWordSizeTheVerdictsAndTheSixExpressions) {
    // The path alone is passed, with no further arguments.
    support::Outcome o = support::run({support::bin_path("negliteral")});
    EXPECT_EQ(support::lines(o.out), (std::vector<std::string>{
                                         "word size = 32",
                                         "dcomp = 0, hcomp = 0",
                                         "dcomp2 = 1, hcomp2 = 1",
                                         "2147483647 + 1 -> -2147483648",
                                         "0x7FFFFFFF + 1 -> -2147483648",
                                         "2147483649 - 1 -> 2147483648",
                                         "0x80000001 - 1 -> 2147483648",
                                         "-(2147483649 - 1) -> 2147483648",
                                         "-(0x80000001 - 1) -> 2147483648",
                                     }));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

}  // namespace
