// Runs the kernel checks in the i386 build, at every vector level this processor (or the
// emulator) offers: "LEVEL ok" per level, or its faults, one per line; status 1 on faults.
#include <cstdio>

#include "cpufeatures.h"
#include "kernels_cases.h"

int main() {
    int status = 0;
    for (int isa = VECTOR_SCALAR; isa <= cpu_vector_isa(); ++isa) {
        const auto faults = kernel_cases::check_all(isa);
        if (faults.empty())
            std::printf("%s ok\n", vector_isa_name(isa));
        for (const auto &f : faults)
            std::printf("%s FAULT %s\n", vector_isa_name(isa), f.c_str());
        if (!faults.empty())
            status = 1;
    }
    return status;
}
