/* The kernels' and runtime's headers must stay usable from C, natively and for i386. */
#include "copy_kernels.h"
#include "parallel.h"

int64_t (*const kernels_c_view[])(double *, int, int, int) = {cpy_ls1, cpy_vs8};
void (*const parallel_c_view[])(void) = {barrier, end_parallel, sem_deinit};
