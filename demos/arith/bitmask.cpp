// bitmask: bit set, bit clear, or and exclusive-or of two hexadecimal operands, where or
// and exclusive-or are built from bit set and bit clear alone.
//
// Usage: bitmask x m   (hexadecimal, with or without 0x)
#include <cstdio>

extern "C" {

int bis(int x, int m) {
    return x | m;
}

int bic(int x, int m) {
    return x & ~m;
}

int bool_or(int x, int y) {
    return bis(x, y);
}

// x ^ y is the bits of x not in y together with the bits of y not in x.
int bool_xor(int x, int y) {
    const int y_only = bic(y, x);
    const int x_only = bic(x, y);
    return bis(x_only, y_only);
}

}  // extern "C"

namespace {

// An argument without hexadecimal digits stores nothing and leaves the operand 0.
unsigned read_hex(const char *text) {
    unsigned value = 0;
    sscanf(text, "%x", &value);
    return value;
}

struct Operation {
    const char *format;
    int (*apply)(int, int);
};

const Operation operations[] = {
    {"Bit Set(0x%x, 0x%x) --> 0x%x\n", bis},
    {"Bit Clear(0x%x, 0x%x) --> 0x%x\n", bic},
    {"Or(0x%x, 0x%x) --> 0x%x\n", bool_or},
    {"Xor(0x%x, 0x%x) --> 0x%x\n", bool_xor},
};

}  // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        printf("Usage: %s x m\n", argv[0]);
        return 2;
    }
    const unsigned x = read_hex(argv[1]);
    const unsigned m = read_hex(argv[2]);
    for (const Operation &op : operations) {
        const int result = op.apply(static_cast<int>(x), static_cast<int>(m));
        printf(op.format, x, m, static_cast<unsigned>(result));
    }
    return 0;
}
