/* Calls every function that bestofk.h declares, from plain C, and measures one call. */
#include <bestofk.h>
#include <clock.h>

#include <stdio.h>

static volatile long sink;

static void work(long count) {
    for (long i = 0; i < count; i++)
        sink += i;
}

/* Every setter is called once so that each declared function links. Only the block size and k
   setters are checked, and a return of 0 prints "taken". */
int main(void) {
    gverbose = 0;
    set_bestofk_clear_cache(0);
    set_bestofk_cache_sizee(1 << 16);
    int stride_ok = set_bestofk_cache_block(64) == 0;
    set_bestofk_compensate(0);
    int k_ok = set_bestofk_k(3) == 0;
    set_bestofk_maxsamples(20);
    set_bestofk_epsilon(0.5);
    /* bestofk times work(1000) and returns a cycle count; any positive count prints "yes". */
    double cycles = bestofk(work, 1000);
    printf("bestofk: settings %s, measured %s\n", stride_ok && k_ok ? "taken" : "refused",
           cycles > 0.0 ? "yes" : "no");
    return 0;
}
