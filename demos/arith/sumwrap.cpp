// Adds two unsigned 32-bit numbers, prints the wrapped sum, and checks the two carry tests
// that look only at the 32-bit sum against references that compute it in 64 bits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned default_operand = 0xFFFFFFFFu;

// strtoul with base 0 (decimal, 0x hex or 0 octal), cut to the low 32 bits; unreadable
// text is 0.
unsigned operand(int argc, char *argv[], int index) {
    if (argc <= index) {
        return default_operand;
    }
    return static_cast<unsigned>(std::strtoul(argv[index], nullptr, 0));
}

}  // namespace

// Unsigned addition wraps modulo 2^32, and it wrapped exactly when the sum came out smaller
// than an operand.
extern "C" int uadd_ok(unsigned x, unsigned y) {
    unsigned sum = x + y;
    return sum >= x;
}

extern "C" int uadd_ovf(unsigned x, unsigned y) {
    unsigned sum = x + y;
    return sum < x;
}

extern "C" int test_uadd_ok(unsigned x, unsigned y) {
    std::uint64_t wide = std::uint64_t{x} + y;
    return wide == std::uint64_t{x + y};
}

extern "C" int test_uadd_ovf(unsigned x, unsigned y) {
    std::uint64_t wide = std::uint64_t{x} + y;
    return wide != std::uint64_t{x + y};
}

int main(int argc, char *argv[]) {
    unsigned x = operand(argc, argv, 1);
    unsigned y = operand(argc, argv, 2);
    int ok = uadd_ok(x, y);
    int ovf = uadd_ovf(x, y);
    int tok = test_uadd_ok(x, y);
    int tovf = test_uadd_ovf(x, y);

    std::printf("x = %u, y = %u, x+y = %u\n", x, y, x + y);
    if (ok != tok) {
        std::printf("\tok = %d, tok = %d\n", ok, tok);
    }
    if (ovf != tovf) {
        std::printf("\tovf = %d, tovf = %d\n", ovf, tovf);
    }
    return 0;
}
