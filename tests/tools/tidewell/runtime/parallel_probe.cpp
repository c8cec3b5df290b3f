// Drives the parallel runtime the way the bandwidth tool does and reports what it saw.
//   parallel_probe PIDS lineup N PHASES ROUNDS   ROUNDS sections of N processes, PHASES
//                                                barriers each; prints what the survivor
//                                                found
//   parallel_probe PIDS die N CID HOW            process CID leaves early: "exit" calls
//                                                exit(0), "kill" dies by SIGKILL, "finish"
//                                                calls end_parallel while others still wait
//   parallel_probe PIDS signal N CID ended       process 0 ends the section by
//                                                signal_parallel(SIGTERM) while the others wait
//                                                at a barrier and process CID has stopped
//                                                itself; prints whether any child is left
// The probe leads a process group of its own. The file PIDS gets its pid (the group's id)
// as the first line, then one line with the pid of every process of every section as the
// process enters it, so that the test can look for them once the probe has ended.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "parallel.h"

namespace {

constexpr int max_n = 64;

// The probe's own shared memory, apart from the runtime's: what every process observed.
struct Board {
    int seen[max_n];
    pid_t pid[max_n];
    int phase[max_n];
    int violations;
};

Board *board;
const char *pid_file;

// One write with O_APPEND: the lines of processes that record at once do not mix.
void record_pid() {
    const int fd = open(pid_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    char line[32];
    const int length = snprintf(line, sizeof line, "%ld\n", static_cast<long>(getpid()));
    if (fd < 0 || write(fd, line, static_cast<size_t>(length)) != length) {
        __atomic_add_fetch(&board->violations, 1, __ATOMIC_ACQ_REL);
    }
    if (fd >= 0)
        close(fd);
}

int load(const int *word) {
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

// Every process must be in one of two adjacent phases.
void expect_phases(int n, int low) {
    for (int j = 0; j < n; ++j) {
        const int p = load(&board->phase[j]);
        if (p != low && p != low + 1)
            __atomic_add_fetch(&board->violations, 1, __ATOMIC_ACQ_REL);
    }
}

void section(int requested, int phases) {
    const int n = requested < 1 ? 1 : requested;  // the runtime runs one process for less
    memset(board, 0, sizeof *board);
    sem_init();
    begin_parallel(requested);
    record_pid();
    const int cid = par_cid;
    if (cid < 0 || cid >= n) {
        __atomic_add_fetch(&board->violations, 1, __ATOMIC_ACQ_REL);
    } else {
        __atomic_add_fetch(&board->seen[cid], 1, __ATOMIC_ACQ_REL);
    }
    for (int p = 1; p <= phases; ++p) {
        usleep((cid * 7 + p * 3) % 5 * 1000);  // arrive in a different order at each phase
        __atomic_store_n(&board->phase[cid], p, __ATOMIC_RELEASE);
        expect_phases(n, p - 1);  // nobody can be past this barrier yet
        barrier();
        expect_phases(n, p);  // everybody reached it
    }
    end_parallel();
    sem_deinit();
}

int lineup(int n, int phases, int rounds) {
    const pid_t first = getpid();
    for (int r = 0; r < rounds; ++r) {
        section(n, phases);
        printf("round %d: pid %s, ids", r + 1, getpid() == first ? "first" : "other");
        for (int j = 0; j < (n < 1 ? 1 : n); ++j)
            printf(" %d", board->seen[j]);
        printf(", violations %d\n", board->violations);
    }
    const bool none = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    printf("children left: %s\n", none ? "none" : "some");
    return 0;
}

int die(int n, int victim, const char *how) {
    // Ignored, SIGCHLD lets the kernel collect every process as it ends: the runtime
    // learns of a death only from waitpid failing.
    const bool unwatched = strcmp(how, "kill-unwatched") == 0;
    if (unwatched)
        signal(SIGCHLD, SIG_IGN);
    sem_init();
    begin_parallel(n);
    record_pid();
    barrier();
    if (par_cid == victim) {
        if (strcmp(how, "exit") == 0)
            exit(0);
        if (strcmp(how, "kill") == 0 || unwatched)
            kill(getpid(), SIGKILL);
        if (strcmp(how, "finish") == 0)
            end_parallel();
    }
    barrier();
    barrier();
    end_parallel();
    sem_deinit();
    printf("survived\n");
    return 0;
}

int signal_section(int n, int stopped) {
    sem_init();
    begin_parallel(n);
    record_pid();
    if (par_cid != 0) {
        __atomic_store_n(&board->pid[par_cid], getpid(), __ATOMIC_RELEASE);
        __atomic_add_fetch(&board->seen[0], 1, __ATOMIC_ACQ_REL);
        if (par_cid == stopped)
            raise(SIGSTOP);
        barrier();  // opens only if process 0 came, which it never does
        _exit(3);
    }
    while (load(&board->seen[0]) < n - 1)
        usleep(1000);
    if (stopped > 0 && stopped < n) {
        siginfo_t info;
        waitid(P_PID, static_cast<id_t>(load(&board->pid[stopped])), &info, WSTOPPED | WNOWAIT);
    }
    signal_parallel(SIGTERM);
    const bool none = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    printf("children left: %s\n", none ? "none" : "some");
    sem_deinit();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    void *page =
        mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        perror("mmap");
        return 2;
    }
    board = static_cast<Board *>(page);
    if (argc == 6 && setpgid(0, 0) == 0) {
        pid_file = argv[1];
        record_pid();
        if (strcmp(argv[2], "lineup") == 0 && atoi(argv[3]) <= max_n) {
            return lineup(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
        }
        if (strcmp(argv[2], "die") == 0) {
            return die(atoi(argv[3]), atoi(argv[4]), argv[5]);
        }
        if (strcmp(argv[2], "signal") == 0 && atoi(argv[3]) <= max_n) {
            return signal_section(atoi(argv[3]), atoi(argv[4]));
        }
    }
    fprintf(
        stderr,
        "usage: %s PIDS lineup N PHASES ROUNDS | PIDS die N CID exit|kill|kill-unwatched|finish | "
        "PIDS signal N CID ended\n",
        argv[0]);
    return 2;
}
