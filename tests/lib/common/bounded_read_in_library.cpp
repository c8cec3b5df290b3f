// The bounded reader as a library with a C interface uses it (libclock reads /proc/cpuinfo
// so): compiled as C++ without exceptions or run-time type information into an archive whose
// undefined symbols bounded_read_tests lists with nm. It must need only the C library.
#include "bounded_read.h"

extern "C" double bounded_read_in_library(const char *path) {
    static char buf[4096];
    size_t length = 0;
    return bounded_read_file(path, buf, sizeof buf, &length) == 0 ? static_cast<double>(length)
                                                                  : -1.0;
}
