// Checked wrappers for standard I/O.
#include "sturdy.h"

#include "checks_internal.h"

using sturdy::unless_null;

extern "C" {

int Fclose(FILE *stream) {
    int result = fclose(stream);
    if (result != 0)
        unix_error("Fclose error");
    return result;
}

FILE *Fdopen(int fd, const char *mode) {
    return unless_null(fdopen(fd, mode), "Fdopen error");
}

// A NULL result is also the end of the file; only the stream's error flag makes it a
// failure. The report has no system text: a stream error does not promise errno.
char *Fgets(char *buf, int size, FILE *stream) {
    char *line = fgets(buf, size, stream);
    if (line == nullptr && ferror(stream))
        app_error("Fgets error");
    return line;
}

FILE *Fopen(const char *path, const char *mode) {
    return unless_null(fopen(path, mode), "Fopen error");
}

int Fputs(const char *text, FILE *stream) {
    int result = fputs(text, stream);
    if (result == EOF)
        unix_error("Fputs error");
    return result;
}

// A short count is also the end of the file; only the stream's error flag makes it a
// failure.
size_t Fread(void *buf, size_t size, size_t count, FILE *stream) {
    size_t items = fread(buf, size, count, stream);
    if (items < count && ferror(stream))
        unix_error("Fread error");
    return items;
}

// Items of size 0 make fwrite return 0 without writing or failing: nothing was asked, so
// that count is no failure.
size_t Fwrite(const void *buf, size_t size, size_t count, FILE *stream) {
    size_t items = fwrite(buf, size, count, stream);
    if (items < count && size != 0)
        unix_error("Fwrite error");
    return items;
}

}  // extern "C"
