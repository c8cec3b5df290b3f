// The flag-reading overflow tests against exact 128-bit products, their machine code, and
// prodcheck's output as a user sees it.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "machine_code.h"
#include "prodcheck.h"
#include "program.h"

namespace {

// Operands around every boundary a 64-bit product can cross.
std::vector<long> edge_operands() {
    // 3037000499² = 9223372030926249001 still fits in a long, but 3037000500² =
    // 9223372037000250000 does not. 2^62 * 2 overflows, while 2^62 * -2 = LONG_MIN fits. (2^32 -
    // 1)² fits an unsigned long but not a long, and LONG_MIN * -1 overflows.
    std::vector<long> values{0,
                             1,
                             -1,
                             2,
                             -2,
                             3,
                             -3,
                             4294967295L,
                             4294967296L,
                             -4294967296L,
                             2147483647L,
                             2147483648L,
                             3037000499L,
                             3037000500L,
                             -3037000500L,
                             4611686018427387904L,
                             -4611686018427387904L,
                             LONG_MAX,
                             LONG_MAX - 1,
                             LONG_MIN,
                             LONG_MIN + 1};
    return values;
}

// Edge pairs, then random pairs whose magnitudes spread over every bit width, so that
// about as many products fit as overflow.
std::vector<std::pair<long, long>> operand_pairs() {
    // The 21 edge values give 441 pairs, followed by 200000 random ones.
    std::vector<std::pair<long, long>> pairs;
    for (long x : edge_operands()) {
        for (long y : edge_operands())
            pairs.emplace_back(x, y);
    }
    // The fixed seed makes every run draw the same pairs.
    std::mt19937_64 gen(20240611);
    std::uniform_int_distribution<int> width(0, 63);
    auto operand = [&] {
        const int w = width(gen);
        // Shifting a 64-bit draw right by 63 - w and then by 1 keeps w bits, so the magnitude is
        // below 2^w. For example, w = 10 gives at most 1023, and w = 63 reaches LONG_MAX.
        const long magnitude = static_cast<long>(gen() >> (63 - w) >> 1);
        // The extra -1 on half of the negatives lets the random operands reach values such as
        // LONG_MIN, which plain negation of a magnitude never gives.
        return gen() & 1 ? magnitude : -magnitude - (gen() & 1);
    };
    for (int i = 0; i < 200000; i++)
        pairs.emplace_back(operand(), operand());
    return pairs;
}

using SignedTest = int (*)(long, long, long *);
using UnsignedTest = int (*)(unsigned long, unsigned long, unsigned long *);

// Each signed test must return whether the exact 128-bit product lies in the long range, and must
// store its low 64 bits either way. For x = 2^62 and y = 2, the exact product 2^63 gives verdict 0
// and stores LONG_MIN.
TEST(ProdcheckTests, SignedVerdictsMatchTheExactProduct) {
    const std::pair<const char *, SignedTest> tests[] = {{"tmult_ok_asm", tmult_ok_asm},
                                                         {"tmult_ok2", tmult_ok2},
                                                         {"tmult_ok3", tmult_ok3},
                                                         {"tmult_ok4", tmult_ok4}};
    for (auto [x, y] : operand_pairs()) {
        const __int128 exact = static_cast<__int128>(x) * y;
        const int fits = exact >= LONG_MIN && exact <= LONG_MAX;
        // Narrowing __int128 to long keeps the low 64 bits; C++20 defines this conversion as
        // modular.
        const long low = static_cast<long>(exact);
        for (auto [name, test] : tests) {
            long stored = 0;
            const int verdict = test(x, y, &stored);
            ASSERT_EQ(verdict, fits) << name << "(" << x << ", " << y << ")";
            ASSERT_EQ(stored, low) << name << "(" << x << ", " << y << ")";
        }
        long stored = 0;
        // tmult_ok1 is held to a verdict of 0 for every pair, while the product it stores must
        // still be right.
        ASSERT_EQ(tmult_ok1(x, y, &stored), 0) << "tmult_ok1(" << x << ", " << y << ")";
        ASSERT_EQ(stored, low) << "tmult_ok1(" << x << ", " << y << ")";
    }
}

TEST(ProdcheckTests, UnsignedVerdictsMatchTheExactProduct) {
    const std::pair<const char *, UnsignedTest> tests[] = {{"umult_ok_asm", umult_ok_asm},
                                                           {"umult_ok", umult_ok}};
    for (auto [sx, sy] : operand_pairs()) {
        // The signed operands are reinterpreted, so -1 becomes 2^64 - 1. The product fits when its
        // upper 64 bits are zero: (2^64 - 1)² has a nonzero upper half, so its verdict is 0, and
        // its low half is 1.
        const unsigned long x = sx, y = sy;
        const unsigned __int128 exact = static_cast<unsigned __int128>(x) * y;
        const int fits = (exact >> 64) == 0;
        for (auto [name, test] : tests) {
            unsigned long stored = 0;
            ASSERT_EQ(test(x, y, &stored), fits) << name << "(" << x << ", " << y << ")";
            ASSERT_EQ(stored, static_cast<unsigned long>(exact)) << name;
        }
    }
}

// Fixed cases first, then the whole sweep: an overflowing product clamps to the limit on its own
// sign's side. 2^62 * 2 and -2^62 * -4 = 2^64 both give LONG_MAX.
TEST(ProdcheckTests, SaturatingMultiplyClampsToTheNearerLimit) {
    struct Case {
        long x, y, product;
    };
    const Case cases[] = {
        {4611686018427387904L, 2, LONG_MAX},
        {-4611686018427387904L, 2, LONG_MIN},
        {-4611686018427387904L, -4, LONG_MAX},
        {-4611686018427387904L, 0, 0},
        {-4611686018427387904L, 1, -4611686018427387904L},
        {LONG_MIN, 1, LONG_MIN},  // fits, so returned as it is
        {LONG_MIN, -1, LONG_MAX},
        {-1, LONG_MIN, LONG_MAX},
        {3, 4, 12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tmult_sat(c.x, c.y), c.product) << c.x << " * " << c.y;
    }
    for (auto [x, y] : operand_pairs()) {
        const __int128 exact = static_cast<__int128>(x) * y;
        const long clamped = exact > LONG_MAX   ? LONG_MAX
                             : exact < LONG_MIN ? LONG_MIN
                                                : static_cast<long>(exact);
        ASSERT_EQ(tmult_sat(x, y), clamped) << x << " * " << y;
    }
}

// The flag lands in %al, and a later instruction of the function writes 0 over it.
TEST(ProdcheckTests, TmultOk1OverwritesItsCapturedFlag) {
    const auto code = support::disassemble(support::bin_path("prodcheck"), "tmult_ok1");
    // code.size() means "not found", so the two index checks below fail when either instruction is
    // absent.
    size_t setae = code.size(), zeroed = code.size();
    for (size_t i = 0; i < code.size(); i++) {
        const auto &insn = code[i];
        if (insn.mnemonic == "setae" && insn.operands == "%al")
            setae = i;
        const bool zeroes = (insn.mnemonic == "xor" && insn.operands == "%eax,%eax") ||
                            (insn.mnemonic == "mov" && insn.operands == "$0x0,%eax");
        // Only a zeroing after the setae counts, because a zeroing before it would not overwrite
        // the captured flag.
        if (zeroes && setae < i)
            zeroed = i;
    }
    ASSERT_LT(setae, code.size()) << support::listing(code);
    EXPECT_LT(zeroed, code.size()) << support::listing(code);
}

// The flag is captured in %bl, which the caller expects back unchanged: %rbx is saved
// before the capture and loaded back after it (popped, or reloaded from a frame-pointer
// frame).
TEST(ProdcheckTests, TmultOk2SavesTheRegisterItCapturesIn) {
    const auto code = support::disassemble(support::bin_path("prodcheck"), "tmult_ok2");
    int step = 0;  // 0: looking for the save, 1: for the capture, 2: for the restore, 3: done
    for (const auto &insn : code) {
        const bool restores = (insn.mnemonic == "pop" && insn.operands == "%rbx") ||
                              (insn.mnemonic == "mov" && insn.operands.ends_with(",%rbx"));
        if ((step == 0 && insn.mnemonic == "push" && insn.operands == "%rbx") ||
            (step == 1 && insn.mnemonic == "setae" && insn.operands == "%bl") ||
            (step == 2 && restores)) {
            // The three instructions must come in this order, with anything allowed between them.
            // An out-of-order match does not advance the step.
            step++;
        }
    }
    EXPECT_EQ(step, 3) << support::listing(code);
}

// The ten lines of a run; every test line agrees with its reference except tmult_ok1's
// whenever the signed product fits.
std::string expected_output(const std::string &sx, const std::string &sy, const std::string &sp,
                            int ok, const std::string &ux, const std::string &uy,
                            const std::string &up, int uok) {
    // Builds lines such as "OK tmult_ok2: 3*4->12, ok = 1".
    auto line = [](const std::string &mark, const std::string &name, const std::string &x,
                   const std::string &y, const std::string &p, int verdict) {
        return mark + " " + name + ": " + x + "*" + y + "->" + p +
               ", ok = " + std::to_string(verdict) + "\n";
    };
    std::string out =
        "Signed multiply: " + sx + "*" + sy + "->" + sp + ", ok = " + std::to_string(ok) + "\n";
    out += line("OK", "tmult_ok_asm", sx, sy, sp, ok);
    // tmult_ok1 always prints a verdict of 0, so its mark is ERR exactly when the reference
    // verdict is 1.
    out += line(ok ? "ERR" : "OK", "tmult_ok1", sx, sy, sp, 0);
    // The program prints the tmult_ok2 line twice, and both lines are expected.
    out += line("OK", "tmult_ok2", sx, sy, sp, ok);
    out += line("OK", "tmult_ok2", sx, sy, sp, ok);
    out += line("OK", "tmult_ok3", sx, sy, sp, ok);
    out += line("OK", "tmult_ok4", sx, sy, sp, ok);
    out += "\nUnsigned long multiply: " + ux + "*" + uy + "->" + up +
           ", ok = " + std::to_string(uok) + "\n";
    out += line("OK", "umult_ok_asm", ux, uy, up, uok);
    out += line("OK", "umult_ok", ux, uy, up, uok);
    return out;
}

TEST(ProdcheckProgram, PrintsEveryTestAgainstTheReference) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Default operands: 2^32 * (2^32 - 1) = 18446744069414584320 exceeds LONG_MAX, so the signed
    // verdict is 0 and the wrapped value is -4294967296, while the unsigned product fits. In the 0
    // * -7 case, the unsigned y is 2^64 - 7 = 18446744073709551609.
    const Case cases[] = {
        {{},
         expected_output("4294967296", "4294967295", "-4294967296", 0, "4294967296", "4294967295",
                         "18446744069414584320", 1)},
        {{"3", "4"}, expected_output("3", "4", "12", 1, "3", "4", "12", 1)},
        {{"0", "-7"}, expected_output("0", "-7", "0", 1, "0", "18446744073709551609", "0", 1)},
        {{"-1", "-1"},
         expected_output("-1", "-1", "1", 1, "18446744073709551615", "18446744073709551615", "1",
                         0)},
        {{"4611686018427387904", "2"},
         expected_output("4611686018427387904", "2", "-9223372036854775808", 0,
                         "4611686018427387904", "2", "9223372036854775808", 1)},
        // The reference divides the product by x: here that quotient would trap.
        {{"-1", "-9223372036854775808"},
         expected_output("-1", "-9223372036854775808", "-9223372036854775808", 0,
                         "18446744073709551615", "9223372036854775808", "9223372036854775808", 0)},
        // Base 0: hexadecimal and octal; unreadable text is 0; extra arguments are ignored.
        {{"0x10", "010", "99"}, expected_output("16", "8", "128", 1, "16", "8", "128", 1)},
        {{"seven", "5"}, expected_output("0", "5", "0", 1, "0", "5", "0", 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const support::Outcome r = support::run_program("prodcheck", c.args);
        EXPECT_EQ(r.status, 0);
        // A zero signal shows that no case, including the -1 * LONG_MIN one, crashed the program.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(support::lines(r.out), support::lines(c.out));
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
