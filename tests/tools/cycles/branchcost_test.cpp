#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cpuinfo_cases.h"
#include "machine_code.h"
#include "program.h"

namespace {

const std::string number = R"(-?(\d+\.\d\d|inf|nan))";

// The lines of a run over `length` elements, in order, with the measured numbers left open.
std::vector<std::string> expected_lines(const std::string &length) {
    std::vector<std::string> lines = {
        R"(Processor Clock Rate ~= \d+\.\d{4} GHz \(extracted from file\))",
        "Serial addition\\. N cycles/element",
        "Serial multiplication\\. N cycles/element",
    };
    auto run = [&](const char *function, const char *data) {
        lines.push_back(std::string("Function: ") + function + " Data " + data + "Length " +
                        length + "\\.  Cycles/element N");
    };
    run("absdiff\\.    ", "hi/lo\\.   ");
    run("absdiff_asm\\.", "hi/lo\\.   ");
    run("absdiff\\.    ", "lo/hi\\.   ");
    run("absdiff_asm\\.", "lo/hi\\.   ");
    run("absdiff\\.    ", "alt\\.     ");
    run("absdiff_asm\\.", "alt\\.     ");
    lines.push_back("Avg\\(N, N\\) = N\\.  Compare to N");
    run("absdiff\\.    ", "random\\.  ");
    run("absdiff_asm\\.", "random\\.  ");
    lines.push_back("cmov times: N, N, N, N\\.  Avg = N");
    lines.push_back("Penalty = 2\\.0\\*\\(N-N\\) = N");
    for (auto &line : lines)
        line = std::regex_replace(line, std::regex("N"), number);
    return lines;
}

void expect_run(const std::vector<std::string> &args, const std::string &length) {
    support::Outcome r = support::run_program("branchcost", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto got = support::lines(r.out);
    auto want = expected_lines(length);
    ASSERT_EQ(got.size(), want.size()) << r.out;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(std::regex_match(got[i], std::regex(want[i])))
            << "line " << i << ": " << got[i] << "\nwanted: " << want[i];
    }
}

TEST(BranchCost, PrintsEveryMeasurementInOrder) {
    SKIP_WITHOUT_MACHINE_RATE();  // the output begins with the rate
    expect_run({"1"}, "1");
    expect_run({"1000"}, "1000");
    expect_run({}, "1048576");
    expect_run({"1048576", "ignored"}, "1048576");
}

// A count that is not a whole number of elements the arrays hold is refused before anything
// is timed: no element gives inf per element and a nan penalty, a word reads as 0.
TEST(BranchCost, RefusesCountsThatMakeNoFigures) {
    for (const char *arg :
         {"0", "abc", "", "10abc", "-1", "1048577", "-4294967296", "99999999999999999999999"}) {
        SCOPED_TRACE(arg);
        support::Outcome r = support::run_program("branchcost", {arg});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "branchcost: count " + std::string(arg) + " is outside 1 to 1048576\n");
    }
}

TEST(BranchCost, ConditionalMoveFormsHaveNoBranch) {
    // absdiff and ad compare x with y and move x - y in when x >= y; cmovdiff compares the
    // other way round, y with x, and moves x - y in when y <= x. (AT&T order: x is %rdi.)
    struct {
        const char *symbol, *compared, *move;
    } forms[] = {
        {"absdiff", "%rsi,%rdi", "cmovge"},
        {"cmovdiff", "%rdi,%rsi", "cmovle"},
        {"ad", "%rsi,%rdi", "cmovge"},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.symbol);
        auto code = support::disassemble(support::bin_path("branchcost"), form.symbol);
        int moves = 0, comparisons = 0;
        for (const auto &insn : code) {
            EXPECT_FALSE(support::is_conditional_jump(insn)) << support::listing(code);
            moves += insn.mnemonic == form.move;
            comparisons += insn.mnemonic == "cmp" && insn.operands == form.compared;
        }
        EXPECT_EQ(support::count_mnemonic(code, "cmov"), 1) << support::listing(code);
        EXPECT_EQ(moves, 1) << support::listing(code);
        EXPECT_EQ(comparisons, 1) << support::listing(code);
    }
}

TEST(BranchCost, TheInstructionFormSelectsByJump) {
    auto code = support::disassemble(support::bin_path("branchcost"), "absdiff_asm");
    EXPECT_EQ(support::count_mnemonic(code, "jge"), 1) << support::listing(code);
    EXPECT_EQ(support::count_mnemonic(code, "cmov"), 0) << support::listing(code);
    EXPECT_EQ(support::count_mnemonic(code, "ret"), 2);  // each path returns on its own
}

TEST(BranchCost, CalibrationLoopsDoEveryOperation) {
    struct {
        const char *symbol;
        std::regex operation;
    } loops[] = {
        {"addrun", std::regex(R"(^add\s+%r\w+,%r\w+$)")},  // sum += x, register to register
        {"mulrun", std::regex(R"(^imul\s+%r\w+,%r\w+$)")},
    };
    for (const auto &loop : loops) {
        SCOPED_TRACE(loop.symbol);
        auto code = support::disassemble(support::bin_path("branchcost"), loop.symbol);
        auto body = support::loop_body(code);
        ASSERT_FALSE(body.empty()) << "no loop:\n" << support::listing(code);
        int operations = 0;
        for (const auto &insn : body)
            operations += std::regex_match(insn.text, loop.operation);
        const std::string text = support::listing(body);
        EXPECT_EQ(operations, 1) << text;
        EXPECT_LE(body.size(), 6u) << "the loop should be tight:\n" << text;
    }
}

}  // namespace
