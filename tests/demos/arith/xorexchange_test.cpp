// xorexchange as a user runs it, and its object as delivered: linked alone it is the
// program, and its routines link into another program. The reversing routines are also
// called in this process, compiled in with the test's sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "machine_code.h"
#include "program.h"

extern "C" {
void reverse_array(int a[], int cnt);
void fix_reverse_array(int a[], int cnt);
}

namespace {

std::string run_output(const std::string &initial, const std::string &first,
                       const std::string &second, int last) {
    const std::string range = "a[0.." + std::to_string(last) + "] =";
    std::string out = "First version:\n";
    out += "  Initially: " + range + initial + "\n";
    out += "  Finally:   " + range + first + "\n";
    out += "Second version:\n";
    out += "  Initially: " + range + initial + "\n";
    out += "  Finally:   " + range + second + "\n";
    return out;
}

struct Case {
    std::vector<std::string> args;
    std::string out;
};

// The first version exchanges the middle element of an odd-length array with itself.
const Case cases[] = {
    {{"1", "2", "3", "4", "5"}, run_output(" 1 2 3 4 5", " 5 4 0 2 1", " 5 4 3 2 1", 4)},
    {{"1", "2", "3", "4"}, run_output(" 1 2 3 4", " 4 3 2 1", " 4 3 2 1", 3)},
    {{"7"}, run_output(" 7", " 0", " 7", 0)},
    {{}, run_output("", "", "", -1)},
    {{"-3", "x", "2147483647"},
     run_output(" -3 0 2147483647", " 2147483647 0 -3", " 2147483647 0 -3", 2)},
};

TEST(Xorexchange, ReversesWithAndWithoutTheMiddle) {
    for (const Case &c : cases) {
        const support::Outcome r = support::run_program("xorexchange", c.args);
        EXPECT_EQ(support::lines(r.out), support::lines(c.out)) << c.args.size() << " arguments";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Xorexchange, DeliveredObjectLinkedAloneIsTheProgram) {
    support::TempDir dir;
    const std::string program = dir.file("xorexchange");
    const support::Outcome link =
        support::run({TOOLKIT_C_COMPILER, support::lib_path("xorexchange.o"), "-o", program});
    ASSERT_EQ(link.status, 0) << link.err;
    const support::Outcome r = support::run({program, "1", "2", "3", "4", "5"});
    EXPECT_EQ(r.out, cases[0].out);
    EXPECT_EQ(r.status, 0);
}

// Links a C program with the delivered routines and runs it. The object brings its own
// main: a renamed copy lets the routines link under the program's.
support::Outcome run_with_delivered_routines(const std::string &source) {
    support::TempDir dir;
    const std::string routines = dir.file("routines.o");
    const support::Outcome rename =
        support::run({"objcopy", "--redefine-sym", "main=xorexchange_main",
                      support::lib_path("xorexchange.o"), routines});
    if (rename.status != 0) {
        ADD_FAILURE() << rename.err;
        return rename;
    }
    const std::string program = dir.file("driver");
    const support::Outcome link =
        support::run({TOOLKIT_C_COMPILER, dir.write("driver.c", source), routines, "-o", program});
    if (link.status != 0) {
        ADD_FAILURE() << link.err;
        return link;
    }
    return support::run({program});
}

// xorexchange_b, which the program never calls, exchanges in the mirrored order and wipes
// an element exchanged with itself just the same.
TEST(Xorexchange, MirroredExchangeFromAnotherProgram) {
    const support::Outcome r = run_with_delivered_routines(R"(#include <stdio.h>
void xorexchange(int *x, int *y);
void xorexchange_b(int *x, int *y);
int main(void) {
    int a[2] = {6, -9}, b[2] = {6, -9}, same = 5, same_b = 5;
    xorexchange(&a[0], &a[1]);
    xorexchange_b(&b[0], &b[1]);
    xorexchange(&same, &same);
    xorexchange_b(&same_b, &same_b);
    printf("%d %d %d %d %d %d\n", a[0], a[1], b[0], b[1], same, same_b);
    return 0;
}
)");
    EXPECT_EQ(r.out, "-9 6 -9 6 0 0\n");
}

// A count a caller may pass, the elements the array really holds, and what each version
// leaves in them.
struct CountCase {
    int cnt;
    std::vector<int> before;
    std::vector<int> first;  // after reverse_array
    std::vector<int> fixed;  // after fix_reverse_array
};

// Counts at or below 0 must not touch memory at all, and the smallest one must not
// overflow on its way to the loop bound (it used to wrap to the largest int and run the
// loop some 2^31 elements past the array). The array behind a count of 0 or less is one
// element that must stay as it is.
const CountCase count_cases[] = {
    {INT_MIN, {42}, {42}, {42}},
    {INT_MIN + 1, {42}, {42}, {42}},
    {-1, {42}, {42}, {42}},
    {0, {42}, {42}, {42}},
    {1, {7}, {0}, {7}},
    {2, {6, -9}, {-9, 6}, {-9, 6}},
    {5, {1, 2, 3, 4, 5}, {5, 4, 0, 2, 1}, {5, 4, 3, 2, 1}},
    {4, {1, 2, 3, 4}, {4, 3, 2, 1}, {4, 3, 2, 1}},
};

// A heap block of exactly the case's elements, so that the address sanitizer sees a step
// outside it.
std::vector<int> reversed_by(void (*reverse)(int[], int), const CountCase &c) {
    const auto block = std::make_unique<int[]>(c.before.size());
    std::copy(c.before.begin(), c.before.end(), block.get());
    reverse(block.get(), c.cnt);
    return std::vector<int>(block.get(), block.get() + c.before.size());
}

TEST(XorexchangeRoutines, EveryCountFromTheSmallestIntUpLeavesTheArrayOrReversesIt) {
    for (const CountCase &c : count_cases) {
        SCOPED_TRACE("cnt " + std::to_string(c.cnt));
        EXPECT_EQ(reversed_by(reverse_array, c), c.first);
        EXPECT_EQ(reversed_by(fix_reverse_array, c), c.fixed);
    }
}

// The delivered object too, as another program links it: the smallest count leaves the
// array alone in both versions instead of running far past it.
TEST(XorexchangeRoutines, DeliveredRoutinesTakeTheSmallestCount) {
    const support::Outcome r = run_with_delivered_routines(R"(#include <limits.h>
#include <stdio.h>
void reverse_array(int a[], int cnt);
void fix_reverse_array(int a[], int cnt);
int main(void) {
    int a[1] = {42}, b[1] = {42};
    reverse_array(a, INT_MIN);
    fix_reverse_array(b, INT_MIN);
    printf("%d %d\n", a[0], b[0]);
    return 0;
}
)");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "42 42\n");
}

// The exclusive-ors of one exchange: every xor but the zeroing idiom "xor %r,%r".
int exchange_xors(const std::vector<support::Instruction> &code) {
    int xors = 0;
    for (const auto &insn : code) {
        if (insn.mnemonic != "xor")
            continue;
        const auto comma = insn.operands.find(',');
        const bool zeroing = comma != std::string::npos &&
                             insn.operands.substr(0, comma) == insn.operands.substr(comma + 1);
        xors += !zeroing;
    }
    return xors;
}

// The guard against small counts leaves the demonstration in the machine code: each
// reversing loop exchanges by three exclusive-ors, its own or those of the xorexchange it
// calls (unoptimised builds keep the call). Read from the program, which is the delivered
// object linked alone: there the calls are resolved.
TEST(XorexchangeCode, EachReversingLoopExchangesByThreeExclusiveOrs) {
    const std::string program = support::bin_path("xorexchange");
    const auto exchange = support::disassemble(program, "xorexchange");
    EXPECT_EQ(exchange_xors(exchange), 3) << support::listing(exchange);
    for (const std::string routine : {"reverse_array", "fix_reverse_array"}) {
        SCOPED_TRACE(routine);
        const auto code = support::disassemble(program, routine);
        if (!support::calls(code, "xorexchange")) {
            EXPECT_EQ(exchange_xors(code), 3) << support::listing(code);
        }
    }
}

}  // namespace
