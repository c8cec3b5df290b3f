// raceprobe: threads increment one shared counter with the method chosen on the command
// line; the final count shows whether updates were lost ("BOOM!") or not ("OK"), and the
// time per iteration shows what each repair costs.
//
// Usage: raceprobe niters [nthreads [incrfun]]
//   incrfun 0 bad (unsynchronised add), 1 lock (locked add), 2 mutex, 3 sem.
#include <pthread.h>
#include <semaphore.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "die.h"

extern "C" {

// Volatile, so that every increment reads and writes memory.
volatile int cnt;

// The counter is volatile, and so is the pointer every method receives: reaching a
// volatile object through a plain int pointer would let the compiler keep it in a register.
typedef void (*incr_t)(volatile int *ptr);

pthread_mutex_t mutex;
sem_t sem;
incr_t incr_fun;

// One add-to-memory instruction without the lock prefix: its read and its write are
// separate memory accesses, so an increment by another core between them is lost.
void bad_incr(volatile int *ptr) {
    asm volatile("addl $1, %0" : "+m"(*ptr) : : "cc");
}

// The same instruction made atomic across processors by the lock prefix.
void lock_incr(volatile int *ptr) {
    asm volatile("lock addl $1, %0" : "+m"(*ptr) : : "cc");
}

// The lock taken is always the global one, whatever integer is incremented.
void mutex_incr(volatile int *ptr) {
    pthread_mutex_lock(&mutex);
    *ptr = *ptr + 1;
    pthread_mutex_unlock(&mutex);
}

void sem_incr(volatile int *ptr) {
    sem_wait(&sem);
    *ptr = *ptr + 1;
    sem_post(&sem);
}

incr_t incrs[4] = {bad_incr, lock_incr, mutex_incr, sem_incr};
const char *inames[4] = {"bad", "lock", "mutex", "sem"};

// vargp points to the iteration count, shared by all threads and read once.
void *thread(void *vargp) {
    const int niters = *static_cast<const int *>(vargp);
    for (int i = 0; i < niters; i++)
        incr_fun(&cnt);
    return nullptr;
}

}  // extern "C"

namespace {

constexpr int max_incr_idx = 3;
// Far more threads than any machine runs at once, and a thread table that always fits in
// memory; beyond it the count is refused before anything is reserved.
constexpr int max_threads = 4096;

[[noreturn]] void usage(const char *program) {
    printf("usage: %s <niters> [<nthreads> [<incrfun>]]\n", program);
    exit(2);
}

// Elapsed time in nanoseconds, from the monotonic clock and as an integer: the wall clock
// may step back during a run (a time per iteration below zero), and a double holds today's
// count of nanoseconds since 1970 only to a quarter of a microsecond.
int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct CreateFailure {
    int error = 0;  // pthread_create's result; 0 when every thread was created
    int index = 0;  // the thread that could not be created
};

// Starts one thread on &niters for each entry of tids and joins them in the same order.
// Creation stops at the first failure; the threads already running are joined all the same.
CreateFailure run_threads(std::vector<pthread_t> &tids, int &niters) {
    const int nthreads = static_cast<int>(tids.size());
    CreateFailure failure;
    int created = 0;
    for (; created < nthreads; created++) {
        failure.error = pthread_create(&tids[created], nullptr, thread, &niters);
        if (failure.error != 0) {
            failure.index = created;
            break;
        }
    }
    for (int i = 0; i < created; i++)
        pthread_join(tids[i], nullptr);
    return failure;
}

}  // namespace

extern "C" [[noreturn]] void run_test(int niters, int nthreads, int incr_idx) {
    // Reserved before the clock starts: the time covers creating and joining the threads,
    // not setting up their table.
    std::vector<pthread_t> tids(static_cast<size_t>(nthreads));
    const char *iname = inames[incr_idx];
    incr_fun = incrs[incr_idx];
    cnt = 0;
    sem_init(&sem, 0, 1);
    pthread_mutex_init(&mutex, nullptr);

    const int64_t stime = now_ns();
    const CreateFailure failure = run_threads(tids, niters);
    if (failure.error != 0) {
        groundwork::die(1, "raceprobe: cannot create thread %d: %s\n", failure.index,
                        strerror(failure.error));
    }
    // Per iteration of one thread, thread creation and joining included.
    const double dtime = static_cast<double>(now_ns() - stime) / niters;

    printf(cnt == niters * nthreads ? "OK\t" : "BOOM!\t");
    printf("%d\t%s\t%d\t%.1f\n", cnt, iname, nthreads, dtime);
    exit(0);
}

int main(int argc, char *argv[]) {
    if (argc < 2 || argc > 4)
        usage(argv[0]);
    const int niters = atoi(argv[1]);
    const int nthreads = argc > 2 ? atoi(argv[2]) : 2;
    const int incr_idx = argc > 3 ? atoi(argv[3]) : 0;
    if (static_cast<unsigned>(incr_idx) > max_incr_idx) {
        printf("incrfun must be between 0 and %d\n", max_incr_idx);
        return 2;
    }
    // The expected total niters * nthreads is an int like the counter itself. No iteration
    // (or a word, which reads as 0) leaves no time per iteration to show, only inf.
    if (niters < 1 || nthreads < 0 || nthreads > max_threads ||
        static_cast<long long>(niters) * nthreads > INT_MAX) {
        usage(argv[0]);
    }
    run_test(niters, nthreads, incr_idx);
}
