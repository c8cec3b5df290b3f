// The signal-safe output routines may call nothing but write and _exit (and each other):
// read back from this very executable's machine code, where the linker has resolved every
// call, including any call a compiler might have made up for a copying or counting loop.
#include "sturdy.h"

#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace {

std::string this_executable() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    EXPECT_GT(length, 0);
    return std::string(path, length > 0 ? length : 0);
}

// The functions that a routine transfers control to, other than itself.
std::set<std::string> callees(const std::string &binary, const std::string &routine) {
    static const std::regex target("<([^+@>]+)(@plt)?(\\+0x[0-9a-f]+)?>");
    std::set<std::string> names;
    for (const auto &insn : support::disassemble(binary, routine)) {
        const bool transfer = insn.mnemonic == "call" || insn.mnemonic.starts_with('j');
        if (!transfer)
            continue;
        EXPECT_EQ(insn.operands.find('*'), std::string::npos)
            << routine << " makes an indirect call or jump: " << insn.text;
        std::smatch match;
        if (std::regex_search(insn.operands, match, target) && match[1] != routine) {
            names.insert(match[1]);
        }
    }
    return names;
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
    const std::string binary = this_executable();
    for (const char *routine :
         {"sio_puts", "sio_putl", "sio_error", "Sio_puts", "Sio_putl", "Sio_error"}) {
        for (const std::string &callee : callees(binary, routine)) {
            EXPECT_TRUE(allowed.count(callee) == 1) << routine << " calls " << callee;
        }
    }
}

}  // namespace
