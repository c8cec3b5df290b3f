#include "sweep.h"

#include "test_table.h"

namespace tidewell {

int stride_count(const memparm &p) {
    int n = 0;
    while (n < p.mxstrds && strdr[n] != -1) {
        ++n;
    }
    return n;
}

int stride_rows(const memparm &p) {
    const Test *test = find_test(p.mode);
    return test != nullptr && test->rows == Rows::line ? 1 : stride_count(p);
}

int size_count(const memparm &p) {
    if (p.minsize < 1) {
        return 0;
    }
    // Doubling in 64 bits: a 2^30-element working set must not wrap the loop around.
    // The driver refuses more sizes than the matrix has rows; the bound keeps a direct
    // caller inside it too.
    int n = 0;
    for (std::int64_t size = p.minsize; size <= p.mxsize && n < NROWS - 1; size *= 2) {
        ++n;
    }
    return n;
}

std::int64_t size_of_row(const memparm &p, int row) {
    return static_cast<std::int64_t>(p.minsize) << (row - 1);
}

int iterations_for(int size, int mxiters) {
    if (mxiters <= 1) {
        return mxiters;
    }
    if (size < 128) {
        return 16 * mxiters;
    }
    if (size <= 1024) {
        return 4 * mxiters;
    }
    if (size < 65536) {
        return mxiters;
    }
    // The two largest classes are fixed: a single pass already takes long enough.
    return size <= 262144 ? 4 : 1;
}

std::int64_t bytes_moved(int size, int stride, int iters) {
    return std::int64_t{size / stride} * stride * 8 * iters;
}

void fill_labels(results_matrix m, const memparm &p) {
    const int strides = stride_count(p);
    for (int j = 1; j <= strides; ++j) {
        m[0][j] = strdr[j - 1];
    }
    const int sizes = size_count(p);
    for (int i = 1; i <= sizes; ++i) {
        m[i][0] = static_cast<double>(size_of_row(p, i) * 8);
    }
}

}  // namespace tidewell
