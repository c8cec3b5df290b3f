// A hand-over is a plain store seen by a spinning load only if each side's code is what its
// comment says: the counter's loads and stores through one pointer, the spin a load, a
// compare and a branch; no locked instruction, exchange, fence, pause or call, which would
// each time something else.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "handover.h"
#include "machine_code.h"

namespace {

// Links both sides from the library into this program, whose code the native cases read.
std::uint32_t (*volatile linked_ping)(std::atomic<std::uint32_t> *, std::uint32_t,
                                      long) = handover_ping;
void (*volatile linked_answer)(std::atomic<std::uint32_t> *, std::uint32_t) = handover_answer;

struct Side {
    const char *name;
    std::string binary;
    std::string symbol;
};

void PrintTo(const Side &s, std::ostream *os) {
    *os << s.name;
}

class HandoverCode : public ::testing::TestWithParam<Side> {};

// "mov (%rdi),%eax" and "mov %esi,(%rdi)": a load and a store through a register alone.
const std::regex load(R"(^mov[l]? \((%[a-z0-9]+)\),%[a-z0-9]+$)");
const std::regex store(R"(^mov[l]? %[a-z0-9]+,\((%[a-z0-9]+)\)$)");
// The i386 build takes its arguments from the stack and saves registers there, through the
// frame pointer where the build keeps one. A counter held in that register would be caught
// by the count of its loads and stores.
const std::regex stack(R"(\(%[er][sb]p\)|^push|^pop)");

bool is_stack(const support::Instruction &insn) {
    return std::regex_search(insn.mnemonic + " " + insn.operands, stack);
}

TEST_P(HandoverCode, TouchesTheCounterWithPlainLoadsAndStoresOnly) {
    const support::Code code = support::disassemble(GetParam().binary, GetParam().symbol);
    ASSERT_FALSE(code.empty());
    const std::string all = support::listing(code);
    std::string pointer;
    int loads = 0;
    int stores = 0;
    for (const support::Instruction &insn : code) {
        const std::string text = insn.mnemonic + " " + insn.operands;
        for (const char *banned : {"lock", "xchg", "cmpxchg", "xadd", "fence", "pause"}) {
            EXPECT_EQ(insn.mnemonic.find(banned), std::string::npos) << insn.text << "\n" << all;
        }
        EXPECT_FALSE(support::is_call(insn) || support::is_indirect(insn)) << insn.text << "\n"
                                                                           << all;
        if (insn.operands.find('(') == std::string::npos || is_stack(insn) ||
            insn.mnemonic.starts_with("lea") || insn.mnemonic.starts_with("nop")) {
            continue;
        }
        std::smatch m;
        const bool is_load = std::regex_match(text, m, load);
        if (!is_load && !std::regex_match(text, m, store)) {
            ADD_FAILURE() << "touches memory other than by a plain load or store: " << insn.text
                          << "\n"
                          << all;
            continue;
        }
        if (pointer.empty()) {
            pointer = m[1];
        }
        EXPECT_EQ(m[1], pointer) << "a second address: " << insn.text << "\n" << all;
        (is_load ? loads : stores) += 1;
    }
    // One load in the spin, one store to hand the line over, on each side.
    EXPECT_EQ(loads, 1) << all;
    EXPECT_EQ(stores, 1) << all;
}

TEST_P(HandoverCode, SpinsOnALoadACompareAndABranch) {
    const support::Code spin =
        support::loop_body(support::disassemble(GetParam().binary, GetParam().symbol));
    ASSERT_EQ(spin.size(), 3u) << support::listing(spin);
    EXPECT_TRUE(std::regex_match(spin[0].mnemonic + " " + spin[0].operands, load))
        << support::listing(spin);
    EXPECT_TRUE(spin[1].mnemonic.starts_with("cmp")) << support::listing(spin);
    EXPECT_TRUE(support::is_conditional_jump(spin[2])) << support::listing(spin);
}

// Both sides as this test program links them from the native library, and as the i386
// library holds them.
INSTANTIATE_TEST_SUITE_P(
    Builds, HandoverCode,
    ::testing::Values(Side{"native_ping", support::this_executable(), "handover_ping"},
                      Side{"native_answer", support::this_executable(), "handover_answer"},
                      Side{"i386_ping", HANDOVER_I386_LIBRARY, "handover_ping"},
                      Side{"i386_answer", HANDOVER_I386_LIBRARY, "handover_answer"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
