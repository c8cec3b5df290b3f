/* Calls every function that elemcost.h declares, from plain C. The whole search runs only
 * when asked for (an argument): it takes many measurements. */
#include <clock.h>
#include <elemcost.h>

static volatile long sink;

static void work(long count) {
    for (long i = 0; i < count; i++)
        sink += i;
}

int main(int argc, char **argv) {
    (void)argv;
    gverbose = 0;
    if (argc > 1) {
        find_elemcost(work, 1000);
        find_elemcost_full(work, 1000, 10, stdout, 0, 1, 0.5);
    }
    printf("elemcost: measured %s\n", measure_function(work, 1000) > 0.0 ? "yes" : "no");
    return 0;
}
