/* Every library and the fragments object in one program, from plain C: linked with all of
 * them named in one order and in the other, each pairing must link either way round. */
#include <clock.h>
#include <elemcost.h>
#include <linefit.h>
#include <sturdy.h>

static volatile long sink;

static void work(long count) {
    for (long i = 0; i < count; i++)
        sink += i;
}

int main(void) {
    double x[] = {1, 2, 3}, y[] = {3, 5, 7};
    gverbose = 0;
    int fd = fragments();
    printf("all: socket %s, slope %.1f, measured %s\n", fd >= 0 ? "yes" : "no", ls_slope(x, y, 3),
           measure_function(work, 1000) > 0.0 ? "yes" : "no");
    return Close(fd);
}
