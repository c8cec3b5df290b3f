// gcdforms: its lines for the documented pairs and for random ones against an independent
// reference; the three forms called directly, at the extremes of long; its unoptimised
// machine code; and the macOS build, read back as a Mach-O file and run as its Linux twin.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "demos_checks.h"
#include "gcdforms.h"
#include "machine_code.h"
#include "program.h"

namespace {

using Pair = std::pair<long, long>;

// Euclid's algorithm by iteration, with the remainder taken in 128 bits (where the minimum
// long divided by -1 fits): every pair the recursion is called with, the result last.
struct Reference {
    // Holds each (a, b) that the recursion is expected to see, from the starting pair to the one
    // whose b is 0; the expected trace lines are built from these.
    std::vector<Pair> calls;
    // This is the last a. Its sign follows the last nonzero divisor, so 4 and -6 end at -2.
    long result;
};

Reference reference(long a, long b) {
    Reference r;
    r.calls.emplace_back(a, b);
    while (b != 0) {
        // Widening to __int128 keeps LONG_MIN % -1 from trapping: the 128-bit remainder is 0 and
        // fits back into long. The remainder takes the dividend's sign, so 4 % -6 gives 4 and the
        // next pair is (-6, 4).
        long rem = static_cast<long>(static_cast<__int128>(a) % b);
        a = b;
        b = rem;
        // Each pair is recorded after its step, so the final pair with b equal to 0 is in the
        // list. A starting b of 0 leaves only the first pair, as with (7, 0).
        r.calls.emplace_back(a, b);
    }
    r.result = a;
    return r;
}

// This must match the program's trace format character for character: a leading tab, and two
// spaces after each period.
std::string trace_line(Pair call) {
    return "\ta = " + std::to_string(call.first) + ".  b = " + std::to_string(call.second);
}

std::vector<std::string> version_lines(int x, int y, int result) {
    std::vector<std::string> lines;
    // Versions are numbered from 0 to 2, and each is expected to print the same result line.
    for (int version = 0; version < 3; ++version) {
        lines.push_back("Version " + std::to_string(version) + ".  GCD(" + std::to_string(x) +
                        ", " + std::to_string(y) + ") = " + std::to_string(result));
    }
    return lines;
}

struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
};

TEST(Gcdforms, PrintsTheTraceOfTheFirstFormThenOneLinePerVersion) {
    // Appends the three version lines after the given trace. The trace is taken by value, so each
    // case builds its own vector.
    auto with = [](std::vector<std::string> trace, int x, int y, int result) {
        for (auto &line : version_lines(x, y, result))
            trace.push_back(line);
        return trace;
    };
    // An empty argument list runs with x = 1 and y = 1. With 48 and 18 the remainders are 12, 6
    // and 0, giving 6.
    const std::vector<Case> cases = {
        {{}, with({"\ta = 1.  b = 1", "\ta = 1.  b = 0"}, 1, 1, 1)},
        {{"48", "18"},
         with({"\ta = 48.  b = 18", "\ta = 18.  b = 12", "\ta = 12.  b = 6", "\ta = 6.  b = 0"}, 48,
              18, 6)},
        {{"4", "-6"},
         with({"\ta = 4.  b = -6", "\ta = -6.  b = 4", "\ta = 4.  b = -2", "\ta = -2.  b = 0"}, 4,
              -6, -2)},
        {{"-4", "6"},
         with({"\ta = -4.  b = 6", "\ta = 6.  b = -4", "\ta = -4.  b = 2", "\ta = 2.  b = 0"}, -4,
              6, 2)},
        {{"0", "0"}, with({"\ta = 0.  b = 0"}, 0, 0, 0)},
        {{"0", "5"}, with({"\ta = 0.  b = 5", "\ta = 5.  b = 0"}, 0, 5, 5)},
        {{"7", "0"}, with({"\ta = 7.  b = 0"}, 7, 0, 7)},
        // Only one argument: y keeps its default; further arguments are ignored.
        {{"9"}, with({"\ta = 9.  b = 1", "\ta = 1.  b = 0"}, 9, 1, 1)},
        {{"12", "8", "99"},
         with({"\ta = 12.  b = 8", "\ta = 8.  b = 4", "\ta = 4.  b = 0"}, 12, 8, 4)},
        // Unreadable text converts to 0.
        {{"x", "3"}, with({"\ta = 0.  b = 3", "\ta = 3.  b = 0"}, 0, 3, 3)},
        // The result is printed as its low 32 bits; the minimum int widens without trouble.
        {{"-2147483648", "0"}, with({"\ta = -2147483648.  b = 0"}, INT_MIN, 0, INT_MIN)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = support::run_program("gcdforms", c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(support::lines(run.out), c.expected);
    }
}

TEST(Gcdforms, AgreesWithTheReferenceOnRandomPairs) {
    // The fixed seed makes the 60 pairs the same on every run, so a failure can be repeated.
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> wide(INT_MIN, INT_MAX);
    std::uniform_int_distribution<int> narrow(-1000, 1000);
    for (int i = 0; i < 60; ++i) {
        // Small operands give long chains of calls; wide ones cover the whole int range.
        auto &pick = i % 2 == 0 ? wide : narrow;
        int x = pick(generator);
        int y = pick(generator);
        SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y));
        // The ints are widened to long here, so INT_MIN % -1 is simply 0 in the reference.
        Reference ref = reference(x, y);
        std::vector<std::string> expected;
        for (Pair call : ref.calls)
            expected.push_back(trace_line(call));
        // The result is narrowed to int to match the program's printing of the low 32 bits. For
        // INT_MIN and 0 the reference gives INT_MIN itself.
        for (auto &line : version_lines(x, y, static_cast<int>(ref.result))) {
            expected.push_back(line);
        }
        auto run = support::run_program("gcdforms", {std::to_string(x), std::to_string(y)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(support::lines(run.out), expected);
    }
}

// The forms themselves, in this process: their trace goes to standard output, which the
// test sets aside while they run.
std::vector<long> all_forms(long a, long b, std::string *trace) {
    std::vector<long> results;
    // Standard output is captured for the whole loop, so trace holds whatever lines any of the
    // forms print, one after another.
    support::Capture out(STDOUT_FILENO);
    // funs ends with a null pointer. The loop calls each entry in order, so results[i] is version
    // i's answer.
    for (int version = 0; funs[version] != nullptr; ++version) {
        results.push_back(funs[version](a, b));
    }
    *trace = out.text();
    return results;
}

// The negation is done in unsigned arithmetic, which wraps by definition. LONG_MIN therefore gives
// 2^63 instead of overflowing a signed negation.
unsigned long magnitude(long v) {
    return v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
}

TEST(GcdformsRoutines, AnswerTheMinimumLongAndMinusOneWithoutTrapping) {
    // The remainder of the minimum by -1 is 0, but its quotient does not fit: dividing
    // traps. Every form must answer -1, and the trace shows the two calls.
    const std::vector<Pair> pairs = {{LONG_MIN, -1}, {-1, LONG_MIN}, {LONG_MIN, 1}};
    for (Pair p : pairs) {
        SCOPED_TRACE(std::to_string(p.first) + " " + std::to_string(p.second));
        std::string trace;
        std::vector<long> results = all_forms(p.first, p.second, &trace);
        Reference ref = reference(p.first, p.second);
        // All three forms must equal the reference, not merely agree with each other.
        EXPECT_EQ(results, std::vector<long>(3, ref.result));
        std::string expected;
        for (Pair call : ref.calls)
            expected += trace_line(call) + "\n";
        EXPECT_EQ(trace, expected);
    }
    std::string trace;
    // Restates the first pair's answer as a literal, independent of the reference.
    EXPECT_EQ(all_forms(LONG_MIN, -1, &trace), std::vector<long>(3, -1));
}

TEST(GcdformsRoutines, AgreeWithTheReferenceAcrossTheWholeLongRange) {
    std::mt19937_64 generator(7);
    std::uniform_int_distribution<long> any(LONG_MIN, LONG_MAX);
    // Every ordered pair of these six values gives 36 pairs. Together they cover a zero divisor,
    // both ends of long and the -1 divisor.
    const std::vector<long> extremes = {LONG_MIN, LONG_MIN + 1, -1, 0, 1, LONG_MAX};
    std::vector<Pair> pairs;
    for (long a : extremes) {
        for (long b : extremes)
            pairs.emplace_back(a, b);
    }
    for (int i = 0; i < 2000; ++i)
        pairs.emplace_back(any(generator), any(generator));
    for (Pair p : pairs) {
        SCOPED_TRACE(std::to_string(p.first) + " " + std::to_string(p.second));
        std::string trace;
        std::vector<long> results = all_forms(p.first, p.second, &trace);
        long expected = reference(p.first, p.second).result;
        EXPECT_EQ(results, std::vector<long>(3, expected));
        // An independent check of the magnitude; the sign follows the last divisor.
        EXPECT_EQ(magnitude(expected), std::gcd(magnitude(p.first), magnitude(p.second)));
    }
}

// A parameter counts as kept in the frame when some mov stores its incoming register at a negative
// offset from %rbp, which is the unoptimised layout the test expects.
TEST(GcdformsCode, KeepsEveryParameterInTheFrameAndRecursesByRealCalls) {
    struct Routine {
        std::string name;
        std::vector<std::string> parameters;  // registers that bring the arguments
        bool recursive;
    };
    const std::vector<Routine> routines = {
        {"euclid_rec1", {"%rdi", "%rsi"}, true},
        {"euclid_store1", {"%rdi", "%rsi"}, false},
        {"euclid_store1_helper", {"%rdi", "%rsi", "%rdx"}, true},
        {"euclid_store2", {"%rdi", "%rsi"}, false},
        {"euclid_store2_helper", {"%rdi", "%rsi"}, true},
    };
    const std::string binary = support::bin_path("gcdforms");
    for (const auto &routine : routines) {
        SCOPED_TRACE(routine.name);
        auto code = support::disassemble(binary, routine.name);
        for (const auto &reg : routine.parameters) {
            bool spilled = false;
            for (const auto &insn : code) {
                // This matches operands such as "%rdi,-0x18(%rbp)". Only the prefix and suffix are
                // checked, so any offset passes.
                spilled |= insn.mnemonic == "mov" && insn.operands.starts_with(reg + ",-0x") &&
                           insn.operands.ends_with("(%rbp)");
            }
            EXPECT_TRUE(spilled) << reg << " is not stored in the frame:\n"
                                 << support::listing(code);
        }
        // euclid_store1 and euclid_store2 are only checked for their stores; the other three
        // routines must also call themselves.
        if (routine.recursive) {
            EXPECT_TRUE(support::calls(code, routine.name)) << support::listing(code);
        }
    }
}

// The recursive routine of each form divides in its own frame, behind its own test for a
// divisor of -1 (the one divisor whose quotient can trap), and calls nothing but itself
// and, in the traced form, the output routine: no remainder routine of its own.
const std::vector<std::string> dividing_routines = {"euclid_rec1", "euclid_store1_helper",
                                                    "euclid_store2_helper"};

TEST(GcdformsCode, EachFormDividesInItsOwnCodeAfterTestingForMinusOne) {
    const std::string binary = support::bin_path("gcdforms");
    for (const auto &name : dividing_routines) {
        SCOPED_TRACE(name);
        auto code = support::disassemble(binary, name);
        int divides = 0;
        bool guarded = false;
        for (const auto &insn : code) {
            // starts_with accepts any operand-size suffix that the disassembler adds.
            if (insn.mnemonic.starts_with("idiv")) {
                divides++;
                EXPECT_TRUE(guarded) << "no test for -1 before the division:\n"
                                     << support::listing(code);
            }
            // guarded is updated after this instruction's idiv check, so a compare counts only
            // when it comes earlier in the listing. The immediate is -1 as printed in 64-bit hex.
            guarded |= insn.mnemonic.starts_with("cmp") &&
                       insn.operands.starts_with("$0xffffffffffffffff,");
            // Any call must target the routine itself or printf through the PLT.
            if (support::is_call(insn)) {
                EXPECT_TRUE(support::targets(insn, name) || support::targets(insn, "printf@plt"))
                    << insn.text;
            }
        }
        // Each dividing routine must hold exactly one division.
        EXPECT_EQ(divides, 1) << support::listing(code);
    }
}

// The quiet program, run with the same arguments, must print no trace lines, only the three
// version lines.
TEST(GcdformsMacos, LinuxTwinPrintsOnlyTheVersionLines) {
    const std::vector<Case> cases = {
        {{}, version_lines(1, 1, 1)},
        {{"48", "18"}, version_lines(48, 18, 6)},
        {{"4", "-6"}, version_lines(4, -6, -2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // argv[0] is the program path, and the case's arguments follow it.
        std::vector<std::string> argv{GCDFORMS_QUIET_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = support::run(argv);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(support::lines(run.out), c.expected);
    }
}

class GcdformsMachO : public ::testing::Test {
  protected:
    // The test is skipped rather than failed when the configuration did not build the Mach-O
    // binary, so these tests run only where the build produced it.
    void SetUp() override {
        if (!GCDFORMS_MACOS_BUILT)
            GTEST_SKIP() << "configured without clang++ and ld64.lld";
    }
    const std::string binary = support::bin_path("macos/gcdforms");
};

TEST_F(GcdformsMachO, IsAMachO64BitX86_64Executable) {
    auto header = support::run({"llvm-objdump", "--macho", "--private-header", binary});
    ASSERT_EQ(header.status, 0) << header.err;
    auto lines = support::lines(header.out);
    ASSERT_GE(lines.size(), 3u) << header.out;
    // The third line of llvm-objdump's header dump carries the magic and the CPU type, and this
    // check depends on that layout.
    EXPECT_TRUE(lines[2].starts_with("MH_MAGIC_64  X86_64")) << header.out;
    EXPECT_NE(lines[2].find(" EXECUTE "), std::string::npos) << header.out;
}

TEST_F(GcdformsMachO, ImportsOnlyFromTheSystemLibraryWhatItCalls) {
    auto imports = support::run({"llvm-nm", "--undefined-only", binary});
    ASSERT_EQ(imports.status, 0) << imports.err;
    // This is the exact list of undefined symbols in nm's order: the stack-protector pair, atoi,
    // printf and the dynamic binder.
    EXPECT_EQ(support::lines(imports.out),
              (std::vector<std::string>{"___stack_chk_fail", "___stack_chk_guard", "_atoi",
                                        "_printf", "dyld_stub_binder"}));
}

TEST_F(GcdformsMachO, MainCallsTheOutputRoutine) {
    auto dump = support::run(
        {"llvm-objdump", "--macho", "-d", "--no-show-raw-insn", "--dis-symname", "_main", binary});
    ASSERT_EQ(dump.status, 0) << dump.err;
    bool calls_printf = false;
    for (const auto &line : support::lines(dump.out)) {
        // Mach-O disassembly marks a stub call with a trailing comment naming its symbol, and that
        // comment is how the call to _printf is recognised.
        calls_printf |= line.find("\tcallq\t") != std::string::npos &&
                        line.ends_with("## symbol stub for: _printf");
    }
    EXPECT_TRUE(calls_printf) << dump.out;
}

TEST_F(GcdformsMachO, EachFormDividesInItsOwnCodeAfterTestingForMinusOne) {
    for (const auto &name : dividing_routines) {
        SCOPED_TRACE(name);
        auto dump = support::run({"llvm-objdump", "--macho", "-d", "--no-show-raw-insn",
                                  "--dis-symname", "_" + name, binary});
        ASSERT_EQ(dump.status, 0) << dump.err;
        int divides = 0;
        // guarded_first records whether a compare with -1 had already been seen when the division
        // was reached, since guarded keeps changing after that point.
        bool guarded_first = false, guarded = false;
        for (const auto &line : support::lines(dump.out)) {
            if (line.find("\tidivq\t") != std::string::npos) {
                divides++;
                guarded_first = guarded;
            }
            // guarded is updated after the idivq check, so only a compare that comes earlier
            // counts.
            guarded |= line.find("\tcmpq\t$-1, ") != std::string::npos;
        }
        EXPECT_EQ(divides, 1) << dump.out;
        EXPECT_TRUE(guarded_first) << dump.out;
    }
}

TEST_F(GcdformsMachO, CarriesTheVersionTextButNotTheTrace) {
    std::string contents = support::read_file(binary);
    // The format strings are searched for in the raw bytes of the file.
    EXPECT_NE(contents.find("Version %d.  GCD(%d, %d) = %d\n"), std::string::npos);
    // No "a = %ld" appears anywhere, so this build carries no trace format.
    EXPECT_EQ(contents.find("a = %ld"), std::string::npos);
    // The Linux build, by contrast, does carry it.
    EXPECT_NE(support::read_file(support::bin_path("gcdforms")).find("\ta = %ld.  b = %ld\n"),
              std::string::npos);
}

}  // namespace
