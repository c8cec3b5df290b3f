/* The kernels' view of tidewell's bandwidth tests, in the order of their numbers (the -m
 * values 0 to 3): what the C names of the kernels are made from. Everything else a test is
 * (its label, its result, its texts) is in tidewell's table of tests (table/test_table.h),
 * which checks its rows against these.
 *
 *   X(family, operation, arrays)
 *
 * family     the measured kernels cpy_<family>1, 2, 4 and 8 and the nominal-cost kernel
 *            cpy_<family>opt
 * operation  what the kernels do, as the kernels' own code names it
 * arrays     1: the kernels take a alone; 2: they take a and b
 * Every test counts the same bytes: floor(size / stride) * stride elements of a, 8 bytes
 * each, per iteration (a copy reads and writes, but counts the elements once). */
#ifndef TIDEWELL_KERNEL_FAMILIES_H
#define TIDEWELL_KERNEL_FAMILIES_H

#define TIDEWELL_KERNEL_FAMILIES(X) \
    X(ls, load_sum, 1)              \
    X(vs, const_store, 1)           \
    X(lc, load_copy, 2)             \
    X(cs, copy_store, 2)

#endif
