// branchcost [count]: what a conditional branch costs when its direction follows the data.
// The absolute difference of two arrays is timed per element with a conditional move
// (absdiff) and with a conditional jump (absdiff_asm) over four patterns: the jump always
// taken, never taken, taken every other time, and taken at random. The penalty is twice
// the difference between the random and the alternating figures of the jump.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "absdiff.h"
#include "clock.h"

namespace {

constexpr unsigned long array_length = 1UL << 20;

using absdiff_fn = long (*)(long, long);

}  // namespace

extern "C" {

long hi_lo_a[array_length], hi_lo_b[array_length];
long alt_a[array_length], alt_b[array_length];
long ran_a[array_length], ran_b[array_length];
// Every result of a measuring loop ends up here, so that no loop is without effect.
long gsum = 0;

void setup(void) {
    // random is never seeded: the random pattern is the same on every run.
    for (unsigned long i = 0; i < array_length; ++i) {
        hi_lo_a[i] = 1;
        hi_lo_b[i] = 0;
        alt_a[i] = static_cast<long>(i & 1);
        alt_b[i] = 1 - alt_a[i];
        ran_a[i] = random() % 2;
        ran_b[i] = 1 - ran_a[i];
    }
}

long ad(long x, long y) {
    return select_absdiff(x, y);
}

}  // extern "C"

namespace {

void absorb(unsigned long result) {
    gsum = static_cast<long>(static_cast<unsigned long>(gsum) + result);
}

double per_element(double cycles, unsigned long count) {
    return cycles / static_cast<double>(count);
}

}  // namespace

extern "C" {

double addrun(unsigned long count) {
    long x = random();
    unsigned long sum = 0;
    start_counter();
    for (unsigned long i = 0; i < count; ++i) {
        sum += static_cast<unsigned long>(x);
        // The sum passes through a register the optimiser cannot see into, so every
        // addition is performed; otherwise the loop folds into one multiplication.
        asm volatile("" : "+r"(sum));
    }
    double cycles = get_counter();
    absorb(sum);
    return per_element(cycles, count);
}

double mulrun(unsigned long count) {
    long x = random();
    unsigned long product = 1;
    start_counter();
    for (unsigned long i = 0; i < count; ++i) {
        product *= static_cast<unsigned long>(x);
        // As in addrun: otherwise the loop folds into one power.
        asm volatile("" : "+r"(product));
    }
    double cycles = get_counter();
    absorb(product);
    return per_element(cycles, count);
}

double run(absdiff_fn f, long a[], long b[], unsigned long count) {
    // Reading both ranges once before the clock starts leaves the same caches for both
    // functions.
    unsigned long sum = 0;
    for (unsigned long i = 0; i < count; ++i)
        sum += static_cast<unsigned long>(ad(a[i], b[i]));
    absorb(sum);
    // Hide which function f is, so that every element pays one call through the pointer
    // even where the compiler knows the caller's argument.
    asm volatile("" : "+r"(f));
    start_counter();
    for (unsigned long i = 0; i < count; ++i)
        sum += static_cast<unsigned long>(f(a[i], b[i]));
    double cycles = get_counter();
    absorb(sum);
    return per_element(cycles, count);
}

}  // extern "C"

namespace {

struct Pattern {
    const char *label;
    long *a, *b;
};

double timed_line(const char *name, absdiff_fn f, const Pattern &data, unsigned long count) {
    double cycles = run(f, data.a, data.b, count);
    std::printf("Function: %-12s Data %-9sLength %lu.  Cycles/element %.2f\n", name, data.label,
                count, cycles);
    return cycles;
}

double with_cmov(const Pattern &data, unsigned long count) {
    return timed_line("absdiff.", absdiff, data, count);
}

double with_jump(const Pattern &data, unsigned long count) {
    return timed_line("absdiff_asm.", absdiff_asm, data, count);
}

// The count of the command line: a whole number from 1 to what the arrays hold, or false.
// No element would give no time to divide, and figures of inf and nan; a word or a number
// with more after it would be read as a count it does not say.
bool parse_count(const char *text, unsigned long *count) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 ||
        static_cast<unsigned long>(value) > array_length)
        return false;
    *count = static_cast<unsigned long>(value);
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    unsigned long count = array_length;
    if (argc > 1 && !parse_count(argv[1], &count)) {
        std::fprintf(stderr, "branchcost: count %s is outside 1 to %lu\n", argv[1], array_length);
        return 2;
    }
    setup();
    std::printf("Serial addition. %.2f cycles/element\n", addrun(count));
    std::printf("Serial multiplication. %.2f cycles/element\n", mulrun(count));

    const Pattern hi_lo{"hi/lo.", hi_lo_a, hi_lo_b}, lo_hi{"lo/hi.", hi_lo_b, hi_lo_a};
    const Pattern alternating{"alt.", alt_a, alt_b}, randomly{"random.", ran_a, ran_b};
    double c1 = with_cmov(hi_lo, count), b1 = with_jump(hi_lo, count);
    double c2 = with_cmov(lo_hi, count), b2 = with_jump(lo_hi, count);
    double c3 = with_cmov(alternating, count), b3 = with_jump(alternating, count);
    std::printf("Avg(%.2f, %.2f) = %.2f.  Compare to %.2f\n", b1, b2, (b1 + b2) * 0.5, b3);
    double c4 = with_cmov(randomly, count), b4 = with_jump(randomly, count);
    std::printf("cmov times: %.2f, %.2f, %.2f, %.2f.  Avg = %.2f\n", c1, c2, c3, c4,
                (c1 + c2 + c3 + c4) * 0.25);
    std::printf("Penalty = 2.0*(%.2f-%.2f) = %.2f\n", b4, b3, 2 * (b4 - b3));
    return 0;
}
