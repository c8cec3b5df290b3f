/* The public headers of the cycle timing library, compiled as C; linked into a test so that
 * every name must also resolve from C. */
#include "bestofk.h"
#include "clock.h"
#include "elemcost.h"
#include "linefit.h"

/* Has the shape of measured_fun_t, so assigning it to f below checks from C that the type accepts
   such a function. */
static void nothing(long count) {
    (void)count;
}

/* Takes the address of each public name, so the program fails to link if any of them is missing
   from the library; it returns how many addresses are non-null plus one for f, which is 22 when
   all 21 entries and f are set. */
int timing_library_reached_from_c(void) {
    /* The three objects need &, while a function name already becomes a pointer, so the rest are
       cast without it. */
    const void *names[] = {(const void *)&cpu_ghz,
                           (const void *)&gverbose,
                           (const void *)&last_time,
                           (const void *)core_mhz,
                           (const void *)mhz,
                           (const void *)start_counter,
                           (const void *)get_counter,
                           (const void *)bestofk,
                           (const void *)set_bestofk_clear_cache,
                           (const void *)set_bestofk_cache_sizee,
                           (const void *)set_bestofk_cache_block,
                           (const void *)set_bestofk_compensate,
                           (const void *)set_bestofk_k,
                           (const void *)set_bestofk_maxsamples,
                           (const void *)set_bestofk_epsilon,
                           (const void *)ls_slope,
                           (const void *)ls_intercept,
                           (const void *)ls_error,
                           (const void *)find_elemcost_full,
                           (const void *)find_elemcost,
                           (const void *)measure_function};
    measured_fun_t f = nothing;
    int reached = 0;
    /* sizeof names / sizeof names[0] counts the entries (21 here), so the loop stays right if
       names are added to the table. */
    for (unsigned i = 0; i < sizeof names / sizeof names[0]; ++i)
        reached += names[i] != 0;
    return reached + (f != 0);
}
