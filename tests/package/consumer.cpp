// Links every packaged library and the fragments object from C++: the headers declare C
// names, so they link unmangled.
#include <clock.h>
#include <elemcost.h>
#include <linefit.h>
#include <sturdy.h>

#include <cstdio>
#include <vector>

int main() {
    std::vector<double> x = {1, 2, 3}, y = {3, 5, 7};
    gverbose = 0;
    start_counter();
    const double cycles = get_counter();
    Close(Dup2(1, 100));
    const int fd = fragments();
    std::printf("slope %.1f intercept %.1f counted %s socket %s\n",
                ls_slope(x.data(), y.data(), static_cast<int>(x.size())),
                ls_intercept(x.data(), y.data(), static_cast<int>(x.size())),
                cycles >= 0.0 ? "yes" : "no", fd >= 0 ? "yes" : "no");
    Close(fd);
    return 0;
}
