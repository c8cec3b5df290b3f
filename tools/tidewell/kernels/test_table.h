/* The four tests of the bandwidth tool in the order of their numbers (the -m values 0 to
 * 3): the one table that the kernels, the sweep, the analysis and the command line read.
 *
 *   X(family, operation, arrays, usage, label, header)
 *
 * family     the measured kernels cpy_<family>1, 2, 4 and 8 and the nominal-cost kernel
 *            cpy_<family>opt
 * operation  what the kernels do, as the kernels' own code names it
 * arrays     1: the kernels take a alone; 2: they take a and b (the header's "2*")
 * usage      the test in the usage text
 * label      the test in the result file, 11 characters
 * header     printf format of the line before each repetition: the repetition, the working
 *            set of one array in KiB, the -s value
 * Every test counts the same bytes: floor(size / stride) * stride elements of a, 8 bytes
 * each, per iteration (a copy reads and writes, but counts the elements once). */
#ifndef TIDEWELL_TEST_TABLE_H
#define TIDEWELL_TEST_TABLE_H

/* clang-format off */
#define TIDEWELL_TESTS(X)                                                                     \
    X(ls, load_sum, 1, "load sum test", "Load sum   ",                                        \
      "Load Sum (%d)    - Working Set: %.0f KByte; Strides: %d\n")                            \
    X(vs, const_store, 1, "const store test", "Const store",                                  \
      "Const Store (%d) - Working Set: %.0f KByte; Strides: %d\n")                            \
    X(lc, load_copy, 2, "load copy test", "Load copy  ",                                      \
      "Load Copy (%d)   - Working Set: 2*%.0f KByte; Strides: %d\n")                          \
    X(cs, copy_store, 2, "copy store test", "Copy store ",                                    \
      "Copy Store (%d)  - Working Set: 2*%.0f KByte; Strides: %d\n")
/* clang-format on */

#endif
