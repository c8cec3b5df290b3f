/* The C interfaces of lib/common compiled as C (natively and with -m32), so that they cannot
 * rot into C++; the reader is instantiated as a C caller would use it. */
#include "bounded_read.h"
#include "sane_start.h"
#include "stdout_check.h"

size_t headers_in_c_read(const char *path, char *buf, size_t size);

size_t headers_in_c_read(const char *path, char *buf, size_t size) {
    size_t length = 0;
    return bounded_read_file(path, buf, size, &length) == 0 ? length : 0;
}
