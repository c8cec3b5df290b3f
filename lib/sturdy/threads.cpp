// Checked wrappers for threads and semaphores. The thread calls return an error number
// instead of setting errno, so their reports describe that number.
#include "sturdy.h"

#include "checks_internal.h"

using sturdy::unless_error_number;
using sturdy::unless_negative;

extern "C" {

int Pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *),
                   void *arg) {
    return unless_error_number(pthread_create(thread, attr, routine, arg), "Pthread_create error");
}

int Pthread_cancel(pthread_t thread) {
    return unless_error_number(pthread_cancel(thread), "Pthread_cancel error");
}

int Pthread_join(pthread_t thread, void **result) {
    return unless_error_number(pthread_join(thread, result), "Pthread_join error");
}

int Pthread_detach(pthread_t thread) {
    return unless_error_number(pthread_detach(thread), "Pthread_detach error");
}

void Pthread_exit(void *result) {
    pthread_exit(result);
}

pthread_t Pthread_self(void) {
    return pthread_self();
}

int Pthread_once(pthread_once_t *once, void (*routine)(void)) {
    return pthread_once(once, routine);
}

int Sem_init(sem_t *sem, int pshared, unsigned int value) {
    return unless_negative(sem_init(sem, pshared, value), "Sem_init error");
}

// A wait interrupted by a signal handler is reported, not retried: the caller decides
// what a signal means.
int P(sem_t *sem) {
    return unless_negative(sem_wait(sem), "P error");
}

int V(sem_t *sem) {
    return unless_negative(sem_post(sem), "V error");
}

}  // extern "C"
