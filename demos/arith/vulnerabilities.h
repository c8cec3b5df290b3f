// Copy routines whose bounds and sizes are the classic ways to get lengths wrong: a signed
// limit test in front of an unsigned length, and a count times a size that can wrap.
#ifndef VULNERABILITIES_H
#define VULNERABILITIES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KSIZE 1024

// A common symbol: any other definition of kbuf in the program is the same buffer. The
// attribute sits on this first declaration because a later one may not change it.
extern __attribute__((common)) char kbuf[KSIZE];

// Copies min(maxlen, KSIZE) bytes from the start of kbuf to dest and returns that count.
// A negative maxlen passes the signed limit test but copies nothing and returns 0.
int copy_from_kernel(void *dest, int maxlen);

// Gathers cnt elements of size bytes, src[0] to src[cnt - 1], into one new block of
// cnt * size bytes, which the caller frees. Returns a null pointer when the block cannot be
// allocated or its size does not fit in 64 bits. A count of zero or below copies nothing.
// The three routines behave identically.
void *copy_elements(void *src[], int cnt, size_t size);
void *not_safe_copy_elements(void *src[], int cnt, size_t size);
void *safe_copy_elements(void *src[], int cnt, size_t size);

#ifdef __cplusplus
}
#endif

#endif
