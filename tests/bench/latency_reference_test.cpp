// The latency reference's chase by stride measures what its loop shape is said to be only if
// each walk is that many dependent loads and the count: a prefetcher that learns by
// instruction sees exactly those load instructions. Its options are run as a user runs them.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_code.h"
#include "program.h"

namespace {

// Puts BENCH_PROGRAM in front of the given options as the program's own argv[0]. The tests then
// check the returned status, stdout and stderr.
support::Outcome reference(const std::vector<std::string> &args) {
    std::vector<std::string> argv{BENCH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv);
}

// One parameter of StrideWalk: a load count, and the mangled symbol of the walk instance that
// should hold exactly that many loads per iteration.
struct Shape {
    int loads;
    std::string symbol;  // walk_by<loads>, in the program's anonymous namespace
};

// Lets gtest print a parameter as "N loads" in failure messages instead of dumping its bytes.
void PrintTo(const Shape &s, std::ostream *os) {
    *os << s.loads << " loads";
}

class StrideWalk : public ::testing::TestWithParam<Shape> {};

TEST_P(StrideWalk, ItsLoopIsThatManyDependentLoadsAndTheCount) {
    const Shape &shape = GetParam();
    // Only the loop body is counted, so setup and return code around the loop can take any shape.
    // An empty body stops the test here rather than failing on counts of zero.
    const support::Code body =
        support::loop_body(support::disassemble(BENCH_PROGRAM, shape.symbol));
    ASSERT_FALSE(body.empty());
    // Matches a plain register-indirect load such as "movq (%rax),%rax", capturing the address
    // register and the destination. A load with a displacement, such as "mov 0x8(%rax),%rax", does
    // not match and then fails the no-memory check below.
    const std::regex register_load(R"(^mov[q]? \((%[a-z0-9]+)\),(%[a-z0-9]+)$)");
    int loads = 0;
    int others = 0;
    for (const support::Instruction &insn : body) {
        std::smatch m;
        const std::string text = insn.mnemonic + " " + insn.operands;
        if (std::regex_match(text, m, register_load)) {
            ++loads;
            // One chain: each load's address is the value of the one before it.
            EXPECT_EQ(m[1], m[2]) << support::listing(body);
            continue;
        }
        // Any instruction that is not a chained load must have no parenthesised operand. An extra
        // load, a store, or a load with an offset or index therefore fails here.
        EXPECT_EQ(insn.operands.find('('), std::string::npos) << support::listing(body);
        ++others;
    }
    EXPECT_EQ(loads, shape.loads) << support::listing(body);
    // The count (dec) and the jump back, nothing else.
    EXPECT_EQ(others, 2) << support::listing(body);
}

// Makes nine shapes, 1, 2, 4 and so on up to 256 loads. Only the template argument inside the
// mangled name changes from one shape to the next.
std::vector<Shape> shapes() {
    std::vector<Shape> all;
    for (int loads = 1; loads <= 256; loads *= 2) {
        all.push_back(
            {loads, "_ZN12_GLOBAL__N_17walk_byILi" + std::to_string(loads) + "EEEPvS1_l"});
    }
    return all;
}

// Names each instance after its parameter, for example "16_loads", because gtest accepts only
// letters, digits and underscores in test names.
INSTANTIATE_TEST_SUITE_P(Shapes, StrideWalk, ::testing::ValuesIn(shapes()), [](const auto &info) {
    return std::to_string(info.param.loads) + "_loads";
});

// Four output lines are required, and the header and both size lines are checked. The options show
// up in the header: -m 1000 becomes "1000.0 MHz (given)", -S 256 becomes "stride 256 bytes" and -L
// 4 becomes "4 loads". Each size line must be the size, a tab, a number with three decimals, a
// tab, and a number with two decimals.
TEST(LatencyReference, ChasesByStrideWithTheLoopShapeAsked) {
    const support::Outcome run = reference({"-S", "256", "-L", "4", "-c", "1", "-s", "1", "-t", "0",
                                            "-d", "0.01", "-m", "1000", "4096", "8192"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = support::lines(run.out);
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[0],
              "# core 1000.0 MHz (given); pages 4K; chain by stride 256 bytes, 4 loads per loop "
              "iteration");
    EXPECT_TRUE(std::regex_match(out[1], std::regex(R"(4096\t[0-9]+\.[0-9]{3}\t[0-9]+\.[0-9]{2})")))
        << out[1];
    EXPECT_TRUE(std::regex_match(out[2], std::regex(R"(8192\t[0-9]+\.[0-9]{3}\t[0-9]+\.[0-9]{2})")))
        << out[2];
}

// Without -S, the header names the random order of the lines instead of a stride. Only the first
// line is checked.
TEST(LatencyReference, TheRandomChaseSaysSo) {
    const support::Outcome run =
        reference({"-c", "1", "-s", "1", "-t", "0", "-d", "0.01", "-m", "1000", "4096"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(support::lines(run.out).at(0),
              "# core 1000.0 MHz (given); pages 4K; random order of the lines");
}

// One refused command line: the test name, the arguments, and the first stderr line expected, with
// PROGRAM standing for the program's path.
struct Refused {
    std::string name;
    std::vector<std::string> args;
    std::string first_error_line;
};

void PrintTo(const Refused &r, std::ostream *os) {
    *os << r.name;
}

class RefusedStride : public ::testing::TestWithParam<Refused> {};

// A refusal must exit with status 2 and print nothing on stdout. PROGRAM in the expected line is
// replaced by BENCH_PROGRAM before the first stderr line is compared.
TEST_P(RefusedStride, EndsWithStatusTwoAndSaysWhy) {
    std::vector<std::string> args = GetParam().args;
    const support::Outcome run = reference(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string expected =
        std::regex_replace(GetParam().first_error_line, std::regex("PROGRAM"), BENCH_PROGRAM);
    EXPECT_EQ(support::lines(run.err).at(0), expected);
}

// Compared as a whole line, so changing the option list changes what four of the refused cases
// expect.
const std::string usage =
    "usage: PROGRAM [-H] [-S stride [-L loads]] [-c passes] [-s samples] [-d sample-ms]";

// The load counts offered are the powers of two from 1 to 256 that StrideWalk covers, so 3 and 512
// are refused with the usage line. A stride of 4096 over a set of 4096 gives one slot, and the
// last case requires that to be refused with its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStride,
    ::testing::Values(Refused{"stride_not_a_pointer_multiple", {"-S", "12", "4096"}, usage},
                      Refused{"stride_below_a_pointer", {"-S", "4", "4096"}, usage},
                      Refused{"loads_not_offered", {"-S", "64", "-L", "3", "4096"}, usage},
                      Refused{"loads_beyond_the_largest", {"-S", "64", "-L", "512", "4096"}, usage},
                      Refused{"set_of_one_slot",
                              {"-S", "4096", "4096"},
                              "PROGRAM: 4096 holds fewer than two slots of 4096 bytes"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
