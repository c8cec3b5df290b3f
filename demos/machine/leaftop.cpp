// leaftop: a two-level call; top calls leaf and doubles what it returns.
#include <stdio.h>

extern "C" {

long leaf(long y) {
    return y + 2;
}

long top(long x) {
    return 2 * leaf(x - 5);
}

}  // extern "C"

int main() {
    printf("top(100) --> %ld\n", top(100));
    return 0;
}
