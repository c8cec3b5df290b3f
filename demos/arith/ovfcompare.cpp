// ovfcompare: compares the 8-bit overflow tests of ovfcompare.h with the range reference
// for every x, with y held at -128, and reports the first disagreement.
#include <climits>
#include <cstdio>

#include "ovfcompare.h"

namespace {

struct Check {
    const char *name;
    int (*test)(signed char, signed char);
};

const Check checks[] = {
    {"cmult_ok", cmult_ok},
    {"cmult_ok2", cmult_ok2},
    {"cmult_ok3", cmult_ok3},
    {"bad_cmult_ok", bad_cmult_ok},
};

}  // namespace

int main() {
    const signed char y = SCHAR_MIN;
    for (const Check &c : checks) {
        for (int xi = SCHAR_MIN; xi <= SCHAR_MAX; xi++) {
            const signed char x = static_cast<signed char>(xi);
            if (c.test(x, y) != test_cmult_ok(x, y)) {
                printf("%s: Got different results for %d * %d -> %d\n", c.name, x, y,
                       static_cast<signed char>(x * y));
                return 0;
            }
        }
    }
    printf("All OK\n");
    return 0;
}
