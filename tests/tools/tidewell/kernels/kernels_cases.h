// Checks of what the copy kernels leave in their arrays, shared by the native test and the
// i386 checker program (GoogleTest is not built for i386).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kernel_cases {

enum class Kind { load_sum, const_store, load_copy, copy_store };

struct Kernel {
    const char *name;
    Kind kind;
    int64_t (*one_array)(double *a, int stride, int size, int iters);
    int64_t (*two_arrays)(double *a, double *b, int stride, int size, int iters);
};

// A call's arguments; every kernel is run on each at several alignments of its arrays.
struct Shape {
    int stride;
    int size;
    int iters;
};

const std::vector<Kernel> &all_kernels();
const std::vector<Shape> &shapes();

// The elements a call counts: floor(size / stride) * stride, none for a stride below 1.
long counted(int stride, int size);

// Runs the kernel on guarded fixture arrays and returns a description of every fault
// found (nothing for a sound kernel).
std::vector<std::string> check(const Kernel &kernel, const Shape &shape);

// check() for every kernel and shape at the given vector level (enum vector_isa).
std::vector<std::string> check_all(int isa);

}  // namespace kernel_cases
