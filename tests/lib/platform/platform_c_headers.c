/* The platform module's C headers, compiled as C (natively in the tests, and for i386):
 * every name must resolve from C. */
#include "cpufeatures.h"
#include "tsc.h"

int platform_reached_from_c(void) {
    const uint64_t a = read_tsc();
    const uint64_t b = read_tsc_ordered();
    return vector_isa_bits(cpu_vector_isa()) > 0 && vector_isa_name(VECTOR_SSE2)[0] != '\0' &&
           b >= a;
}
