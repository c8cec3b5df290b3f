// xorexchange: reverses its arguments with a three-exclusive-or exchange, first with a loop
// that also exchanges the middle element of an odd-length array with itself, which wipes it
// (x ^ x is 0), then with the loop that stops before the middle.
//
// Usage: xorexchange [n...]   (atoi)
#include <cstdio>
#include <cstdlib>

#include "die.h"

extern "C" {

// No third variable: each step reads both elements as the step before left them. When x
// and y are the same element, the first step already sets it to 0.
void xorexchange(int *x, int *y) {
    *y = *x ^ *y;
    *x = *x ^ *y;
    *y = *x ^ *y;
}

void xorexchange_b(int *x, int *y) {
    *x = *x ^ *y;
    *y = *x ^ *y;
    *x = *x ^ *y;
}

// Counts at or below 0 (at or below 1 for the fixed loop) leave the array alone. They are
// refused before cnt - 1 is formed: for the smallest int that would overflow, and the
// wrapped bound would run the loop some 2^31 elements past the array.
void reverse_array(int a[], int cnt) {
    if (cnt <= 0)
        return;
    for (int first = 0, last = cnt - 1; first <= last; first++, last--) {
        xorexchange(&a[first], &a[last]);
    }
}

void fix_reverse_array(int a[], int cnt) {
    if (cnt <= 1)
        return;
    for (int first = 0, last = cnt - 1; first < last; first++, last--) {
        xorexchange(&a[first], &a[last]);
    }
}

}  // extern "C"

namespace {

void fill(int a[], int cnt, char *argv[]) {
    for (int i = 0; i < cnt; i++)
        a[i] = atoi(argv[i + 1]);
}

// label is "  Initially:" or "  Finally:  ", so that the two lines line up.
void print_array(const char *label, const int a[], int cnt) {
    printf("%s a[0..%d] =", label, cnt - 1);
    for (int i = 0; i < cnt; i++)
        printf(" %d", a[i]);
    printf("\n");
}

void show(const char *heading, void (*reverse)(int[], int), int a[], int cnt, char *argv[]) {
    fill(a, cnt, argv);
    printf("%s\n", heading);
    print_array("  Initially:", a, cnt);
    reverse(a, cnt);
    print_array("  Finally:  ", a, cnt);
}

}  // namespace

int main(int argc, char *argv[]) {
    const int cnt = argc - 1;
    int *a = static_cast<int *>(calloc(static_cast<size_t>(cnt), sizeof(int)));
    if (a == nullptr && cnt > 0)
        groundwork::die(1, "xorexchange: cannot allocate %d elements\n", cnt);
    show("First version:", reverse_array, a, cnt, argv);
    show("Second version:", fix_reverse_array, a, cnt, argv);
    free(a);
    return 0;
}
