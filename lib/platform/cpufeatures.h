/* The one CPU feature check of the project: which vector instruction set the bandwidth
 * tool's kernels may use on this processor under this operating system. */
#ifndef GROUNDWORK_PLATFORM_CPUFEATURES_H
#define GROUNDWORK_PLATFORM_CPUFEATURES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Ordered: each level implies the ones below it. */
enum vector_isa {
    VECTOR_SCALAR = 0, /* no vector unit the kernels use (the i386 baseline)  */
    VECTOR_SSE2 = 1,   /* 128-bit, two doubles                                 */
    VECTOR_AVX = 2,    /* 256-bit, four doubles                                */
    VECTOR_AVX512 = 3  /* 512-bit, eight doubles (AVX-512 Foundation)          */
};

/* The widest level that the processor reports and for which the operating system saves
 * the register state, as the compiler's __builtin_cpu_supports answers; determined once,
 * then remembered. */
int cpu_vector_isa(void);

/* The level's name as tests and diagnostics print it: "scalar", "sse2", "avx", "avx512". */
const char *vector_isa_name(int isa);

/* The bits of one register of the level: 64 for scalar code (one double), 128, 256, 512;
 * 0 for a number that is no level. */
int vector_isa_bits(int isa);

#ifdef __cplusplus
}
#endif

#endif
