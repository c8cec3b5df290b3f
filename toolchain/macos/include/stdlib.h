/* Stand-in for the macOS C library's stdlib.h, for building the macOS programs of this tree
   on a machine without the platform's headers. It declares only what those programs call. */
#ifndef GROUNDWORK_MACOS_STDLIB_H
#define GROUNDWORK_MACOS_STDLIB_H

#ifdef __cplusplus
extern "C" {
#endif

int atoi(const char *text);

#ifdef __cplusplus
}
#endif

#endif
