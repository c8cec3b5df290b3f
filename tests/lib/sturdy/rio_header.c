/* Compiled as C, so that the robust I/O and connection declarations stay usable from C. */
#include "sturdy.h"

/* A C caller's view: the reader on its stack, one line through the checked wrappers. */
ssize_t c_caller_reads_line(int fd, char *dst, size_t maxlen) {
    rio_reader reader;
    Rio_readinitb(&reader, fd);
    return Rio_readlineb(&reader, dst, maxlen);
}

/* The constants are plain integer constant expressions in C too. */
int c_caller_constants[] = {READER_BUFFER_SIZE, LISTEN_BACKLOG};
