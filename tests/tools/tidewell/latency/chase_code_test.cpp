// The walk measures the latency of a load only if its loop is what its comment says: each
// load's address is the value of the load before it, and nothing else touches memory or
// the chain; the loop's count runs beside it.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain.h"
#include "machine_code.h"
#include "program.h"

namespace {

// Links the walk from the latency library into this program, whose code the first case reads.
const void *(*volatile linked)(const void *, long) = chase_walk;

class ChaseWalk : public ::testing::TestWithParam<std::string> {};

TEST_P(ChaseWalk, ItsLoopIsDependentLoadsAndTheCountOnly) {
    const support::Code body = support::loop_body(support::disassemble(GetParam(), "chase_walk"));
    ASSERT_FALSE(body.empty());
    // "mov (%rdx),%rdx": a load through a register into a register.
    const std::regex register_load(R"(^mov[lq]? \((%[a-z0-9]+)\),(%[a-z0-9]+)$)");
    struct Load {
        std::string base, value;
    };
    std::vector<Load> loads;
    std::set<std::string> chain;
    int counts = 0;
    for (const support::Instruction &insn : body) {
        const std::string text = insn.mnemonic + " " + insn.operands;
        std::smatch m;
        if (std::regex_match(text, m, register_load)) {
            loads.push_back({m[1], m[2]});
            chain.insert(m[2]);
            continue;
        }
        // Anything else keeps off memory, and is the count: one step of it, perhaps a
        // compare, and the jump back.
        EXPECT_EQ(insn.operands.find('('), std::string::npos) << support::listing(body);
        const bool counting =
            insn.mnemonic.rfind("add", 0) == 0 || insn.mnemonic.rfind("sub", 0) == 0 ||
            insn.mnemonic.rfind("inc", 0) == 0 || insn.mnemonic.rfind("dec", 0) == 0;
        EXPECT_TRUE(counting || insn.mnemonic.rfind("cmp", 0) == 0 ||
                    support::is_conditional_jump(insn))
            << insn.text << "\n"
            << support::listing(body);
        counts += counting;
    }
    ASSERT_EQ(loads.size(), static_cast<std::size_t>(tidewell::latency::loads_per_round))
        << support::listing(body);
    EXPECT_EQ(counts, 1) << support::listing(body);
    // One chain: every load's address is the previous load's value, round the loop too.
    for (std::size_t k = 0; k < loads.size(); ++k) {
        EXPECT_EQ(loads[k].base, loads[(k + loads.size() - 1) % loads.size()].value)
            << "load " << k << " does not wait for the one before it\n"
            << support::listing(body);
    }
    // The count neither reads nor writes a register of the chain.
    for (const support::Instruction &insn : body) {
        for (const std::string &r : chain) {
            if (!std::regex_match(insn.mnemonic + " " + insn.operands, register_load)) {
                EXPECT_EQ(insn.operands.find(r), std::string::npos) << support::listing(body);
            }
        }
    }
}

// The walk as this test program links it from the latency library, and as both builds of the
// tool carry it: the native one and the i386 deliverable.
INSTANTIATE_TEST_SUITE_P(
    Builds, ChaseWalk,
    ::testing::Values(support::this_executable(), support::bin_path("x86_64/tidewell"),
                      support::bin_path("tidewell")),
    [](const auto &info) {
        return std::string(info.index == 0 ? "library" : info.index == 1 ? "native" : "i386");
    });

}  // namespace
