/* Uses every function and variable that clock.h declares, from plain C. */
#include <clock.h>

#include <stdio.h>

int main(void) {
    gverbose = 0;
    double rate = mhz(0);
    double rate_again = core_mhz(0);
    start_counter();
    double cycles = get_counter();
    printf("clock: rate read %s, counted %s, started %s\n",
           rate > 0.0 && rate == rate_again && cpu_ghz > 0.0 ? "yes" : "no",
           cycles >= 0.0 ? "yes" : "no", last_time.tv_sec >= 0 ? "yes" : "no");
    return 0;
}
