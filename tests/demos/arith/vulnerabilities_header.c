/* The header must stay usable from C. */
#include "vulnerabilities.h"

void *(*const vulnerabilities_c_copy)(void *[], int, size_t) = copy_elements;
int (*const vulnerabilities_c_kernel)(void *, int) = copy_from_kernel;
