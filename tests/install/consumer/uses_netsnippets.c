/* Links the fragments object beside the wrapper library from plain C and runs it. */
#include <sturdy.h>

int main(void) {
    int fd = fragments();
    printf("fragments gave a socket: %s\n", fd >= 0 ? "yes" : "no");
    return Close(fd);
}
