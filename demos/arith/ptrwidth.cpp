// Asks how wide the machine is and gets the width of int. Both routines measure int-sized
// values, 32 bits on x86-64 as on i386, so on a 64-bit machine the program reports a 32-bit
// one. Their answers are computed while compiling, so the routines are constants.
#include <cstdio>

namespace {

// Shifts a 1 left until it falls off the top of T, counting the steps.
template <typename T>
constexpr int bits_until_shifted_out() {
    int width = 0;
    for (T probe = 1; probe != 0; probe = static_cast<T>(probe << 1)) {
        ++width;
    }
    return width;
}

}  // namespace

// Sets the bit that is top in a 32-bit int and shifts it one place further: it vanishes
// when int has exactly 32 bits. True of int on both targets, so it tells nothing about the
// machine, which is what main takes it for.
extern "C" int bad_int_size_is_32(void) {
    constexpr unsigned set_msb = 1u << 31;
    constexpr unsigned beyond_msb = set_msb << 1;
    constexpr int answer = set_msb != 0 && beyond_msb == 0;
    return answer;
}

// Meant to find the word size (the width of long and of pointers) but probes an unsigned
// int, so it finds 32 where a word has 64 bits.
extern "C" int find_word_size(void) {
    constexpr int width = bits_until_shifted_out<unsigned>();
    return width;
}

int main() {
    int is_32 = bad_int_size_is_32();
    int word_size = find_word_size();
    std::printf("On this %d-bit machine, 32? = %s\n", word_size, is_32 ? "Yes" : "No");
    return 0;
}
