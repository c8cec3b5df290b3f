/* Calls every function that linefit.h declares, from plain C. */
#include <linefit.h>

#include <stdio.h>

int main(void) {
    double x[] = {1, 2, 3}, y[] = {3, 5, 7};
    printf("linefit: slope %.1f intercept %.1f error %.1f\n", ls_slope(x, y, 3),
           ls_intercept(x, y, 3), ls_error(x, y, 3, 1));
    return 0;
}
