// stackspot: the address of a local of main, i.e. roughly where the stack lies. It moves
// from run to run where the system randomises stack placement.
#include <stdio.h>

int main() {
    int local = 0;
    printf("local at %p\n", static_cast<void *>(&local));
    return 0;
}
