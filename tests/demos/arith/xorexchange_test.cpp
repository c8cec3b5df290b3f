// xorexchange as a user runs it, and its object as delivered: linked alone it is the
// program, and its routines link into another program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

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

// xorexchange_b, which the program never calls, exchanges in the mirrored order and wipes
// an element exchanged with itself just the same.
TEST(Xorexchange, MirroredExchangeFromAnotherProgram) {
    support::TempDir dir;
    const std::string driver = dir.write("driver.c", R"(#include <stdio.h>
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
    // The object brings its own main: rename it to link the routines under another one.
    const std::string routines = dir.file("routines.o");
    const support::Outcome rename =
        support::run({"objcopy", "--redefine-sym", "main=xorexchange_main",
                      support::lib_path("xorexchange.o"), routines});
    ASSERT_EQ(rename.status, 0) << rename.err;
    const std::string program = dir.file("driver");
    const support::Outcome link =
        support::run({TOOLKIT_C_COMPILER, driver, routines, "-o", program});
    ASSERT_EQ(link.status, 0) << link.err;
    const support::Outcome r = support::run({program});
    EXPECT_EQ(r.out, "-9 6 -9 6 0 0\n");
}

}  // namespace
