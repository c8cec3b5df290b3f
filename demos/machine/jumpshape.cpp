// jumpshape: a while loop compiled with its test at the bottom, entered by a jump to that
// test. The exit status is the low byte of loop(-2), i.e. 254.
extern "C" long loop(long x) {
    while (x > 0)
        x >>= 1;
    return x;
}

int main() {
    return static_cast<int>(loop(-2));
}
