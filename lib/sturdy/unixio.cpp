// Checked wrappers for Unix I/O, directories, memory mapping and dynamic storage.
#include "sturdy.h"

#include <cerrno>
#include <fcntl.h>

#include "checks_internal.h"

using sturdy::unless_negative;
using sturdy::unless_null;

extern "C" {

int Open(const char *path, int flags, mode_t mode) {
    return unless_negative(open(path, flags, mode), "Open error");
}

ssize_t Read(int fd, void *buf, size_t count) {
    return unless_negative(read(fd, buf, count), "Read error");
}

ssize_t Write(int fd, const void *buf, size_t count) {
    return unless_negative(write(fd, buf, count), "Write error");
}

off_t Lseek(int fd, off_t offset, int whence) {
    return unless_negative(lseek(fd, offset, whence), "Lseek error");
}

int Close(int fd) {
    return unless_negative(close(fd), "Close error");
}

int Select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
           struct timeval *timeout) {
    return unless_negative(select(nfds, readfds, writefds, exceptfds, timeout), "Select error");
}

int Dup2(int oldfd, int newfd) {
    return unless_negative(dup2(oldfd, newfd), "Dup2 error");
}

int Stat(const char *path, struct stat *buf) {
    return unless_negative(stat(path, buf), "Stat error");
}

int Fstat(int fd, struct stat *buf) {
    return unless_negative(fstat(fd, buf), "Fstat error");
}

DIR *Opendir(const char *name) {
    return unless_null(opendir(name), "opendir error");
}

// readdir returns NULL both at the end and on failure; only errno tells them apart, so it
// must be cleared first.
struct dirent *Readdir(DIR *dir) {
    errno = 0;
    struct dirent *entry = readdir(dir);
    if (entry == nullptr && errno != 0)
        unix_error("readdir error");
    return entry;
}

int Closedir(DIR *dir) {
    return unless_negative(closedir(dir), "closedir error");
}

// mmap signals failure with MAP_FAILED; NULL can be a valid mapping address.
void *Mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
    void *mapped = mmap(addr, length, prot, flags, fd, offset);
    if (mapped == MAP_FAILED)
        unix_error("mmap error");
    return mapped;
}

int Munmap(void *addr, size_t length) {
    return unless_negative(munmap(addr, length), "munmap error");
}

void *Malloc(size_t size) {
    return unless_null(malloc(size), "Malloc error");
}

// realloc(ptr, 0) may free ptr and return NULL; that ends the process too, so a caller
// never holds a block it cannot tell was freed.
void *Realloc(void *ptr, size_t size) {
    return unless_null(realloc(ptr, size), "Realloc error");
}

void *Calloc(size_t count, size_t size) {
    return unless_null(calloc(count, size), "Calloc error");
}

void Free(void *ptr) {
    free(ptr);
}

}  // extern "C"
