// The signal-safe output routines may call nothing but write and _exit (and each other):
// read back from this very executable's machine code, where the linker has resolved every
// call, including any call a compiler might have made up for a copying or counting loop.
#include "sturdy.h"

#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "machine_code.h"

namespace {

// The functions that a routine transfers control to, other than itself; every transfer
// must name its destination.
std::set<std::string> callees(const std::string &binary, const std::string &routine) {
    const support::Code code = support::disassemble(binary, routine);
    for (const auto &insn : code) {
        EXPECT_FALSE(support::is_indirect(insn))
            << routine << " makes an indirect call or jump: " << insn.text;
    }
    return support::callees(code, routine);
}

TEST(SioCode, CallsOnlyWriteAndExit) {
    // Referenced so that the linker keeps every routine in this executable.
    const void *routines[] = {
        reinterpret_cast<const void *>(sio_puts),  reinterpret_cast<const void *>(sio_putl),
        reinterpret_cast<const void *>(sio_error), reinterpret_cast<const void *>(Sio_puts),
        reinterpret_cast<const void *>(Sio_putl),  reinterpret_cast<const void *>(Sio_error)};
    for (const void *routine : routines)
        ASSERT_NE(routine, nullptr);

    const std::set<std::string> allowed = {"write", "_exit", "sio_puts", "sio_putl", "sio_error"};
    const std::string binary = support::this_executable();
    for (const char *routine :
         {"sio_puts", "sio_putl", "sio_error", "Sio_puts", "Sio_putl", "Sio_error"}) {
        for (const std::string &callee : callees(binary, routine)) {
            EXPECT_TRUE(allowed.count(callee) == 1) << routine << " calls " << callee;
        }
    }
}

}  // namespace
