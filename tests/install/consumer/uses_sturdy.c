/* Calls every function that sturdy.h declares (fragments, which lives in netsnippets.o,
 * has its own program), so that linking this file with the documented flags proves that
 * each one resolves from C. A few run; the rest wait behind a condition that is false at
 * run time (no arguments) and that the compiler cannot see through. */
#include <sturdy.h>

#include <string.h>

static void handler(int sig) {
    (void)sig;
}
static void *routine(void *arg) {
    return arg;
}
static void once_routine(void) {}

/* The calls that do not return, one per branch so that none hides the next. */
static void ends_the_process(int which) {
    switch (which) {
        case 0:
            unix_error("");
        case 1:
            posix_error(0, "");
        case 2:
            gai_error(0, "");
        case 3:
            app_error("");
        case 4:
            dns_error("");
        case 5:
            Pthread_exit(NULL);
        case 6:
            sio_error("");
        default:
            Sio_error("");
    }
}

static void calls_everything_else(void) {
    char buf[64];
    int status = 0;
    sigset_t set;
    struct stat st;
    rio_reader reader;
    sem_t sem;
    pthread_t thread;
    pthread_once_t once = PTHREAD_ONCE_INIT;
    struct addrinfo *list = NULL;
    struct sockaddr_storage addr;
    socklen_t length = sizeof addr;
    DIR *dir;
    FILE *stream;
    void *block;

    Fork();
    Execve("", NULL, NULL);
    Wait(&status);
    Waitpid(0, &status, 0);
    Kill(0, 0);
    Pause();
    Sleep(0);
    Alarm(0);
    Setpgid(0, 0);
    Getpgrp();

    Sigprocmask(SIG_BLOCK, NULL, &set);
    Sigemptyset(&set);
    Sigfillset(&set);
    Sigaddset(&set, SIGINT);
    Sigdelset(&set, SIGINT);
    Sigismember(&set, SIGINT);
    Sigsuspend(&set);

    Open("", 0, 0);
    Read(0, buf, sizeof buf);
    Write(1, buf, 0);
    Lseek(0, 0, SEEK_SET);
    Close(-1);
    Select(0, NULL, NULL, NULL, NULL);
    Dup2(0, 0);
    Stat("", &st);
    Fstat(0, &st);

    dir = Opendir(".");
    Readdir(dir);
    Closedir(dir);

    block = Mmap(NULL, 1, 0, 0, -1, 0);
    Munmap(block, 1);

    block = Malloc(1);
    block = Realloc(block, 2);
    Free(block);
    Free(Calloc(1, 1));

    stream = Fopen("", "r");
    Fgets(buf, sizeof buf, stream);
    Fputs("", stream);
    Fread(buf, 1, 1, stream);
    Fwrite(buf, 1, 1, stream);
    Fclose(stream);
    Fdopen(0, "r");

    Socket(AF_INET, SOCK_STREAM, 0);
    Setsockopt(0, SOL_SOCKET, SO_REUSEADDR, &status, sizeof status);
    Bind(0, (struct sockaddr *)&addr, length);
    Listen(0, 1);
    Accept(0, (struct sockaddr *)&addr, &length);
    Connect(0, (struct sockaddr *)&addr, length);

    Getaddrinfo("", "", NULL, &list);
    Getnameinfo((struct sockaddr *)&addr, length, buf, sizeof buf, buf, sizeof buf, 0);
    Freeaddrinfo(list);
    Inet_ntop(AF_INET, &addr, buf, sizeof buf);
    Inet_pton(AF_INET, "", &addr);
    Gethostbyname("");
    Gethostbyaddr(&addr, length, AF_INET);

    Pthread_create(&thread, NULL, routine, NULL);
    Pthread_cancel(thread);
    Pthread_join(thread, NULL);
    Pthread_detach(thread);
    Pthread_self();
    Pthread_once(&once, once_routine);

    Sem_init(&sem, 0, 0);
    P(&sem);
    V(&sem);

    Signal(SIGINT, handler);
    sio_puts("");
    sio_putl(0);
    Sio_puts("");
    Sio_putl(0);

    rio_readn(0, buf, 1);
    rio_writen(1, buf, 1);
    rio_readinitb(&reader, 0);
    rio_readnb(&reader, buf, 1);
    rio_readlineb(&reader, buf, sizeof buf);
    Rio_readn(0, buf, 1);
    Rio_writen(1, buf, 1);
    Rio_readinitb(&reader, 0);
    Rio_readnb(&reader, buf, 1);
    Rio_readlineb(&reader, buf, sizeof buf);

    open_clientfd("", "");
    open_listenfd("");
    Open_clientfd("", "");
    Open_listenfd("");
}

int main(int argc, char **argv) {
    (void)argv;
    if (argc > 1) {
        calls_everything_else();
        ends_the_process(argc);
    }

    /* What runs: a line through a pipe and the buffered reader, and a number through the
     * signal-safe output. */
    int fds[2];
    char line[32];
    rio_reader reader;
    if (pipe(fds) < 0)
        unix_error("pipe");
    Rio_writen(fds[1], "sturdy from C\n", 14);
    Close(fds[1]);
    Rio_readinitb(&reader, fds[0]);
    Rio_readlineb(&reader, line, sizeof line);
    Close(fds[0]);
    Sio_puts(line);
    Sio_putl(-42);
    Sio_puts("\n");
    return strcmp(line, "sturdy from C\n") != 0;
}
