/* Compiled as strict C so that sturdy.h keeps working for C programs. */
#include "sturdy.h"

#include <string.h>

static void ignore(int sig) {
    (void)sig;
}

/* 1 when a few wrappers called from C behave as documented, 0 otherwise. */
int header_c_check(void) {
    sigset_t set;
    Sigemptyset(&set);
    Sigaddset(&set, SIGUSR1);
    handler_t *before = Signal(SIGUSR2, ignore);
    handler_t *mine = Signal(SIGUSR2, before);
    unsigned char address[4];
    char text[INET_ADDRSTRLEN];
    Inet_pton(AF_INET, "192.0.2.7", address);
    char *copy = Malloc(8);
    Free(copy);
    return Sigismember(&set, SIGUSR1) == 1 && Sigismember(&set, SIGUSR2) == 0 && mine == ignore &&
           address[0] == 192 && address[3] == 7 &&
           strcmp(Inet_ntop(AF_INET, address, text, sizeof text), "192.0.2.7") == 0;
}
