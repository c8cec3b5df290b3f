#include "kernels_cases.h"

#include <cstdio>
#include <cstdint>

#include "copy_kernels.h"
#include "cpufeatures.h"
#include "kernels_internal.h"

namespace kernel_cases {
namespace {

constexpr long guard_elements = 16;        // elements watched on each side of the working set
constexpr long alignments = 8;             // 64 bytes: offsets 0..7 reach every vector phase
constexpr double untouched = -7.0;         // what a store must never leave outside its elements
constexpr double uncounted_value = 1.0e6;  // a load of an uncounted element spoils the sum

// One array with guard bands, placed `offset` elements past a 64-byte boundary.
class Fixture {
  public:
    Fixture(long size, long offset) : storage_(size + 2 * guard_elements + 2 * alignments) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage_.data() + guard_elements);
        const long skip = static_cast<long>((64 - base % 64) % 64 / sizeof(double));
        data_ = storage_.data() + guard_elements + skip + offset;
        size_ = size;
    }
    double *data() { return data_; }
    double &at(long i) { return data_[i]; }
    long first() const { return -guard_elements; }
    long last() const { return size_ + guard_elements; }

  private:
    std::vector<double> storage_;
    double *data_;
    long size_;
};

std::string fault(const Kernel &k, const Shape &s, long offset, const std::string &what) {
    char line[200];
    std::snprintf(line, sizeof line, "%s stride %d size %d iters %d offset %ld: %s", k.name,
                  s.stride, s.size, s.iters, offset, what.c_str());
    return line;
}

std::string element(const char *array, long i, double got, double want) {
    char text[120];
    std::snprintf(text, sizeof text, "%s[%ld] is %g, expected %g", array, i, got, want);
    return text;
}

// Source values: distinct integers inside the counted elements, a large one beyond them,
// so that both a missed and an extra element change an exact sum.
void fill_source(Fixture &a, long n) {
    for (long i = a.first(); i < a.last(); ++i)
        a.at(i) = i >= 0 && i < n ? i + 1.0 : uncounted_value;
}

// Every element of `x` must hold want(i) and every other element of the fixture untouched.
template <class Want>
void expect_stores(std::vector<std::string> &faults, const Kernel &k, const Shape &s, long offset,
                   const char *name, Fixture &x, long n, Want want) {
    for (long i = x.first(); i < x.last(); ++i) {
        const double expected = i >= 0 && i < n ? want(i) : untouched;
        if (x.at(i) != expected) {
            faults.push_back(fault(k, s, offset, element(name, i, x.at(i), expected)));
            return;
        }
    }
}

void check_at(std::vector<std::string> &faults, const Kernel &k, const Shape &s, long offset) {
    const long n = counted(s.stride, s.size);
    const long size = s.size > 0 ? s.size : 0;
    const bool stored = s.iters > 0;
    Fixture a(size, offset);
    Fixture b(size, (offset * 3 + 1) % alignments);
    int64_t ticks = 0;
    switch (k.kind) {
        case Kind::load_sum: {
            fill_source(a, n);
            ticks = k.one_array(a.data(), s.stride, s.size, s.iters);
            const double want = stored ? s.iters * (n * (n + 1) / 2.0) : 0.0;
            if (kernels::last_sum() != want) {
                char text[100];
                std::snprintf(text, sizeof text, "sum is %.17g, expected %.17g",
                              kernels::last_sum(), want);
                faults.push_back(fault(k, s, offset, text));
            }
            break;
        }
        case Kind::const_store:
            for (long i = a.first(); i < a.last(); ++i)
                a.at(i) = untouched;
            ticks = k.one_array(a.data(), s.stride, s.size, s.iters);
            expect_stores(faults, k, s, offset, "a", a, stored ? n : 0,
                          [](long) { return kernels::store_value; });
            break;
        case Kind::load_copy:
        case Kind::copy_store:
            fill_source(a, n);
            for (long i = b.first(); i < b.last(); ++i)
                b.at(i) = untouched;
            ticks = k.two_arrays(a.data(), b.data(), s.stride, s.size, s.iters);
            expect_stores(faults, k, s, offset, "b", b, stored ? n : 0,
                          [](long i) { return i + 1.0; });
            break;
    }
    if (k.kind != Kind::const_store) {
        for (long i = a.first(); i < a.last(); ++i) {
            const double expected = i >= 0 && i < n ? i + 1.0 : uncounted_value;
            if (a.at(i) != expected) {
                faults.push_back(fault(k, s, offset, element("a", i, a.at(i), expected)));
                break;
            }
        }
    }
    if (ticks < 0)
        faults.push_back(fault(k, s, offset, "negative tick count"));
}

}  // namespace

const std::vector<Kernel> &all_kernels() {
    static const std::vector<Kernel> kernels = {
        {"cpy_ls1", Kind::load_sum, cpy_ls1, nullptr},
        {"cpy_ls2", Kind::load_sum, cpy_ls2, nullptr},
        {"cpy_ls4", Kind::load_sum, cpy_ls4, nullptr},
        {"cpy_ls8", Kind::load_sum, cpy_ls8, nullptr},
        {"cpy_vs1", Kind::const_store, cpy_vs1, nullptr},
        {"cpy_vs2", Kind::const_store, cpy_vs2, nullptr},
        {"cpy_vs4", Kind::const_store, cpy_vs4, nullptr},
        {"cpy_vs8", Kind::const_store, cpy_vs8, nullptr},
        {"cpy_lc1", Kind::load_copy, nullptr, cpy_lc1},
        {"cpy_lc2", Kind::load_copy, nullptr, cpy_lc2},
        {"cpy_lc4", Kind::load_copy, nullptr, cpy_lc4},
        {"cpy_lc8", Kind::load_copy, nullptr, cpy_lc8},
        {"cpy_cs1", Kind::copy_store, nullptr, cpy_cs1},
        {"cpy_cs2", Kind::copy_store, nullptr, cpy_cs2},
        {"cpy_cs4", Kind::copy_store, nullptr, cpy_cs4},
        {"cpy_cs8", Kind::copy_store, nullptr, cpy_cs8},
    };
    return kernels;
}

const std::vector<Shape> &shapes() {
    static const std::vector<Shape> table = {
        {1, 512, 3},    // whole vectors and every unroll depth
        {1, 203, 2},    // head, body, vector tail and scalar tail
        {1, 1, 1},      // less than one vector
        {2, 64, 2},     // a stride that divides the working set
        {3, 64, 2},     // one that does not: 63 elements counted
        {7, 300, 1},    // long chains with a remainder per unroll step
        {16, 1000, 2},  // chains shorter than the deepest unroll
        {32, 16, 1},    // stride beyond the working set: nothing counted
        {1, 64, 0},     // no iterations
        {1, 0, 1},      // empty working set
        {0, 64, 1},     // a stride below 1 moves nothing
    };
    return table;
}

long counted(int stride, int size) {
    return stride < 1 || size < 1 ? 0 : static_cast<long>(size / stride) * stride;
}

std::vector<std::string> check(const Kernel &kernel, const Shape &shape) {
    std::vector<std::string> faults;
    for (long offset = 0; offset < alignments; ++offset)
        check_at(faults, kernel, shape, offset);
    return faults;
}

std::vector<std::string> check_all(int isa) {
    kernels::limit_isa(isa);
    std::vector<std::string> faults;
    for (const Kernel &k : all_kernels()) {
        for (const Shape &s : shapes()) {
            for (std::string &f : check(k, s))
                faults.push_back(std::move(f));
        }
    }
    kernels::limit_isa(VECTOR_AVX512);
    return faults;
}

}  // namespace kernel_cases
