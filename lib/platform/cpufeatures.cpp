#include "cpufeatures.h"

#include <cpuid.h>
#include <stdint.h>

namespace {

constexpr unsigned sse2_bit = bit_SSE2;        // CPUID 1, EDX
constexpr unsigned osxsave_bit = bit_OSXSAVE;  // CPUID 1, ECX
constexpr unsigned avx_bit = bit_AVX;          // CPUID 1, ECX
constexpr unsigned avx512f_bit = bit_AVX512F;  // CPUID 7.0, EBX

// XCR0 bits: SSE and AVX state, then the AVX-512 opmask and upper-half register state.
constexpr uint64_t xcr0_avx = 0x6;
constexpr uint64_t xcr0_avx512 = 0xe6;

// Only valid once CPUID has reported OSXSAVE; the mnemonic needs no compiler flag.
uint64_t read_xcr0() {
    uint32_t lo, hi;
    __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

int detect() {
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid also covers the i386 processors that have no CPUID instruction at all.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & sse2_bit)) {
        return VECTOR_SCALAR;
    }
    // A processor with AVX is of no use when the kernel does not save the wide registers.
    if (!(ecx & osxsave_bit) || !(ecx & avx_bit) || (read_xcr0() & xcr0_avx) != xcr0_avx) {
        return VECTOR_SSE2;
    }
    if (__get_cpuid_max(0, nullptr) < 7) {
        return VECTOR_AVX;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if (!(ebx & avx512f_bit) || (read_xcr0() & xcr0_avx512) != xcr0_avx512) {
        return VECTOR_AVX;
    }
    return VECTOR_AVX512;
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
