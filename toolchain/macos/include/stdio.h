/* Stand-in for the macOS C library's stdio.h, for building the macOS programs of this tree
   on a machine without the platform's headers. It declares only what those programs call. */
#ifndef GROUNDWORK_MACOS_STDIO_H
#define GROUNDWORK_MACOS_STDIO_H

#ifdef __cplusplus
extern "C" {
#endif

int printf(const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif
