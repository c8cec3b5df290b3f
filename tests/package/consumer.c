/* Links every packaged library and the fragments object from plain C. */
#include <clock.h>
#include <elemcost.h>
#include <linefit.h>
#include <sturdy.h>

int main(void) {
    double x[] = {1, 2, 3}, y[] = {3, 5, 7};
    gverbose = 0;
    start_counter();
    double cycles = get_counter();
    Close(Dup2(1, 100));
    int fd = fragments();
    printf("slope %.1f intercept %.1f counted %s socket %s\n", ls_slope(x, y, 3),
           ls_intercept(x, y, 3), cycles >= 0.0 ? "yes" : "no", fd >= 0 ? "yes" : "no");
    Close(fd);
    return 0;
}
