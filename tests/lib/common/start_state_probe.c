/* Reports the state a program of the toolkit finds itself in when main runs, built with the
 * same start code as every program: how descriptors 0-2 are open, and the dispositions of
 * SIGCHLD and SIGXFSZ. The report goes to the file named by the first argument, opened
 * here like any file a program makes: its descriptor number shows whether it could have
 * taken the place of a standard one. C, like the start code's smallest users. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

static const char *access_of(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return "closed";
    switch (flags & O_ACCMODE) {
        case O_RDONLY:
            return "read-only";
        case O_WRONLY:
            return "write-only";
        default:
            return "read-write";
    }
}

static const char *kind_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return "nothing";
    if (S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3)
        return "/dev/null";
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    return "other";
}

static const char *disposition_of(int sig) {
    struct sigaction now;
    if (sigaction(sig, NULL, &now) != 0)
        return "unknown";
    if (now.sa_handler == SIG_DFL)
        return "default";
    if (now.sa_handler == SIG_IGN)
        return "ignored";
    return "caught";
}

int main(int argc, char *argv[]) {
    FILE *report;
    int fd;
    if (argc != 2)
        return 2;
    report = fopen(argv[1], "w");
    if (report == NULL)
        return 1;
    for (fd = 0; fd <= 2; ++fd)
        fprintf(report, "descriptor %d: %s %s\n", fd, access_of(fd), kind_of(fd));
    fprintf(report, "report on descriptor %s\n", fileno(report) > 2 ? "above 2" : "0-2");
    fprintf(report, "SIGCHLD %s\n", disposition_of(SIGCHLD));
    fprintf(report, "SIGXFSZ %s\n", disposition_of(SIGXFSZ));
    return fclose(report) == 0 ? 0 : 1;
}
