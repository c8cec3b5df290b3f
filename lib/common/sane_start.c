/* C, so that joining a C program does not make it a C++ one (or link the C++ library). */
#include "sane_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

/* Opens /dev/null on descriptor fd when fd is closed. Called for 0, 1 and 2 in order, so
 * every lower descriptor is open and open() returns exactly fd. */
static int fill_if_closed(int fd) {
    int got;
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return 0;
    /* Read-only for 1 and 2 as well: a write there must fail as on the closed descriptor. */
    do {
        got = open("/dev/null", O_RDONLY);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    if (got != fd) {
        close(got);
        return EBADF;
    }
    return 0;
}

static void set_disposition(int sig, void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, NULL);
}

int sane_start(void) {
    int failure = 0;
    int fd;
    for (fd = 0; fd <= 2 && failure == 0; ++fd)
        failure = fill_if_closed(fd);
    set_disposition(SIGCHLD, SIG_DFL);
    set_disposition(SIGXFSZ, SIG_IGN);
    return failure;
}
