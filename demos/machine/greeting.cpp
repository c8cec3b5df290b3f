// greeting: one call of the library's output routine.
#include <stdio.h>

extern "C" void hworld() {
    puts("Hello, World!");
}

int main() {
    hworld();
    return 0;
}
