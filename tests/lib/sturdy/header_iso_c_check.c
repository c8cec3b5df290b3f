/* Compiled as strict ISO C with no feature macro: the resolution wrappers must still name
 * the system's address record, which netdb.h then leaves undefined. */
#include "sturdy.h"

/* 1 when a numeric address resolves through the wrappers, 0 otherwise. */
int header_iso_c_check(void) {
    struct addrinfo *list = NULL;
    Getaddrinfo("127.0.0.1", "80", NULL, &list);
    int resolved = list != NULL;
    Freeaddrinfo(list);
    return resolved;
}
