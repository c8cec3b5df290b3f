// firstlast: a call whose two arguments are computed from the caller's one.
#include <stdio.h>

extern "C" {

long last(long u, long v) {
    return u * v;
}

long first(long x) {
    return last(x - 1, x + 1);
}

}  // extern "C"

int main() {
    printf("first(10) --> %ld\n", first(10));
    return 0;
}
