// The stride-1 kernels written once for any vector width. A width file includes kernels_internal.h,
// then its target pragma, then this (which includes nothing), and instantiates make_table
// with its operations V:
//   reg, lanes, load(p), store(p, v), stream(p, v) (p aligned to the vector),
//   add(x, y), zero(), splat(x), hsum(v), stream_fence().
// V lives in the width file's anonymous namespace, so every instantiation stays inside
// the file that was compiled for its instruction set.
#pragma once

namespace kernels::wide {

// Elements before the first address of p that is aligned to a whole vector, so that the
// vectors of the body never straddle two cache lines.
template <class V>
long head(const double *p, long n) {
    const unsigned long into = (reinterpret_cast<unsigned long>(p) / sizeof(double)) % V::lanes;
    const long h = into == 0 ? 0 : static_cast<long>(V::lanes - into);
    return h < n ? h : n;
}

template <class V, int K>
double sum(const double *a, long n, int iters) {
    constexpr long step = K * V::lanes;
    const long h = head<V>(a, n);
    const long body_end = h + (n - h) / step * step;
    typename V::reg acc[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k)
        acc[k] = V::zero();
    double rest = 0.0;
    for (int pass = 0; pass < iters; ++pass) {
        long i = 0;
        for (; i < h; ++i) {
            KTRACE('a', i, 1);
            rest += a[i];
        }
        for (; i < body_end; i += step) {
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) {
                KTRACE('a', i + k * V::lanes, V::lanes);
                acc[k] = V::add(acc[k], V::load(a + i + k * V::lanes));
            }
        }
        for (; i + V::lanes <= n; i += V::lanes) {
            KTRACE('a', i, V::lanes);
            acc[0] = V::add(acc[0], V::load(a + i));
        }
        for (; i < n; ++i) {
            KTRACE('a', i, 1);
            rest += a[i];
        }
        pass_fence();
    }
#pragma GCC unroll 8
    for (int k = 1; k < K; ++k)
        acc[0] = V::add(acc[0], acc[k]);
    return V::hsum(acc[0]) + rest;
}

template <class V, int K>
void store(double *a, long n, int iters) {
    constexpr long step = K * V::lanes;
    const long h = head<V>(a, n);
    const long body_end = h + (n - h) / step * step;
    const typename V::reg value = V::splat(store_value);
    for (int pass = 0; pass < iters; ++pass) {
        long i = 0;
        for (; i < h; ++i) {
            KTRACE('a', i, 1);
            a[i] = store_value;
        }
        for (; i < body_end; i += step) {
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k) {
                KTRACE('a', i + k * V::lanes, V::lanes);
                V::store(a + i + k * V::lanes, value);
            }
        }
        for (; i + V::lanes <= n; i += V::lanes) {
            KTRACE('a', i, V::lanes);
            V::store(a + i, value);
        }
        for (; i < n; ++i) {
            KTRACE('a', i, 1);
            a[i] = store_value;
        }
        pass_fence();
    }
}

// Moves one vector from a to b; streaming stores need b + i aligned, which the head of
// the copy (aligned on b) guarantees for the body and the vector tail.
template <class V, bool Stream>
inline void move(double *b, const double *a, long i) {
    KTRACE('a', i, V::lanes);
    KTRACE('b', i, V::lanes);
    if constexpr (Stream) {
        V::stream(b + i, V::load(a + i));
    } else {
        V::store(b + i, V::load(a + i));
    }
}

template <class V, int K, bool Stream>
void copy(double *b, const double *a, long n, int iters) {
    constexpr long step = K * V::lanes;
    const long h = head<V>(b, n);
    const long body_end = h + (n - h) / step * step;
    for (int pass = 0; pass < iters; ++pass) {
        long i = 0;
        for (; i < h; ++i) {
            KTRACE('a', i, 1);
            KTRACE('b', i, 1);
            b[i] = a[i];
        }
        for (; i < body_end; i += step) {
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                move<V, Stream>(b, a, i + k * V::lanes);
        }
        for (; i + V::lanes <= n; i += V::lanes)
            move<V, Stream>(b, a, i);
        for (; i < n; ++i) {
            KTRACE('a', i, 1);
            KTRACE('b', i, 1);
            b[i] = a[i];
        }
        pass_fence();
    }
    // Streaming stores are weakly ordered: the copy is complete, for the timer and for any
    // other observer, only once they have drained.
    if constexpr (Stream)
        V::stream_fence();
}

template <class V>
constexpr WideTable make_table() {
    return {
        {sum<V, 1>, sum<V, 2>, sum<V, 4>, sum<V, 8>},
        {store<V, 1>, store<V, 2>, store<V, 4>, store<V, 8>},
        {copy<V, 1, false>, copy<V, 2, false>, copy<V, 4, false>, copy<V, 8, false>},
        {copy<V, 1, true>, copy<V, 2, true>, copy<V, 4, true>, copy<V, 8, true>},
    };
}

}  // namespace kernels::wide
