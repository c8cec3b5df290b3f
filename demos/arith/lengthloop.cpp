// Sums the first n elements of a five-element array with a loop bound computed as
// length - 1 in unsigned arithmetic. For a length of 0 that bound wraps to 4294967295, and a
// negative count read as unsigned is huge to begin with: the loop would run far past the
// array. The program works the bound out first and, when the loop would leave the array,
// says so instead of reading memory that is not the array's.
#include <cstdio>

namespace {

constexpr unsigned element_count = 5;

// The one place where the flawed bound is computed: the loop and the check both use it.
unsigned last_index(unsigned length) {
    return length - 1;
}

}  // namespace

extern "C" {

float a[element_count] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};

float sum_elements(float a[], unsigned length) {
    float result = 0.0f;
    for (unsigned i = 0; i <= last_index(length); i++) {
        result += a[i];
    }
    return result;
}

void test(int n) {
    unsigned length = static_cast<unsigned>(n);
    unsigned last = last_index(length);
    if (last >= element_count) {
        std::printf(
            "First %u elements: bound %u - 1 = %u runs past the %u-element array, "
            "not summed\n",
            length, length, last, element_count);
        return;
    }
    std::printf("First %u elements sum to %f\n", length,
                static_cast<double>(sum_elements(a, length)));
}

}  // extern "C"

int main(int argc, char *argv[]) {
    int n = 5;
    if (argc > 1) {
        std::sscanf(argv[1], "%d", &n);
    }
    test(n);
    return 0;
}
