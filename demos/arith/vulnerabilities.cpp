#include "vulnerabilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Zero at start and common, as C's tentative definitions are (see the header).
char kbuf[KSIZE];

int copy_from_kernel(void *dest, int maxlen) {
    // The signed test lets a negative maxlen through; as a memcpy length it would become an
    // enormous unsigned size, so it is cut to nothing here.
    int len = KSIZE < maxlen ? KSIZE : maxlen;
    if (len < 0) {
        len = 0;
    }
    std::memcpy(dest, kbuf, static_cast<size_t>(len));
    return len;
}

namespace {

// The count is sign-extended before the multiplication, so a negative count gives a huge
// product; a product that overflows would wrap to a small block that the copies then
// overrun. Both end in a null pointer instead. No block can span more than half the
// address space, so a product beyond that (every negative count with a size of 1, say) is
// refused here too, as the C library would refuse it, rather than asked of an allocator
// that may treat such a request as a fatal error.
void *gather(void *src[], int cnt, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(static_cast<long>(cnt)), size, &total) ||
        total > PTRDIFF_MAX) {
        return nullptr;
    }
    auto *result = static_cast<char *>(std::malloc(total));
    if (result == nullptr) {
        return nullptr;
    }
    char *next = result;
    for (int i = 0; i < cnt; i++) {
        std::memcpy(next, src[i], size);
        next += size;
    }
    return result;
}

}  // namespace

void *copy_elements(void *src[], int cnt, size_t size) {
    return gather(src, cnt, size);
}

void *not_safe_copy_elements(void *src[], int cnt, size_t size) {
    return gather(src, cnt, size);
}

void *safe_copy_elements(void *src[], int cnt, size_t size) {
    return gather(src, cnt, size);
}
