#include "cpufeatures.h"

namespace {

// The compiler's run-time check reads CPUID once and counts AVX and AVX-512 only where the
// operating system saves their registers too (XGETBV): a processor with AVX is of no use
// when the kernel does not save the wide registers. It also covers the i386 processors
// that have no CPUID instruction at all.
int detect() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) {
        return VECTOR_AVX512;
    }
    if (__builtin_cpu_supports("avx")) {
        return VECTOR_AVX;
    }
    if (__builtin_cpu_supports("sse2")) {
        return VECTOR_SSE2;
    }
    return VECTOR_SCALAR;
}

}  // namespace

extern "C" int cpu_vector_isa(void) {
    static const int isa = detect();
    return isa;
}

namespace {

bool is_level(int isa) {
    return isa >= VECTOR_SCALAR && isa <= VECTOR_AVX512;
}

}  // namespace

extern "C" const char *vector_isa_name(int isa) {
    static const char *const names[] = {"scalar", "sse2", "avx", "avx512"};
    return is_level(isa) ? names[isa] : "unknown";
}

extern "C" int vector_isa_bits(int isa) {
    static const int bits[] = {64, 128, 256, 512};
    return is_level(isa) ? bits[isa] : 0;
}
