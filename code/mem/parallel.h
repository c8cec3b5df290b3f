/* The parallel runtime of the bandwidth tool: n processes made by fork that meet at a
 * barrier in shared memory.
 *
 *   sem_init();            prepare the barrier (this runtime's own routine; do not
 *                          include <semaphore.h> next to this header)
 *   begin_parallel(n);     from here n processes run; par_cid holds each one's id 0..n-1
 *   barrier();             returns in every process once all n have called it
 *   end_parallel();        only the process that called begin_parallel returns; it waits
 *                          for the others, and a process that died makes the run fail
 *   sem_deinit();          release what sem_init prepared */
#ifndef TIDEWELL_PARALLEL_H
#define TIDEWELL_PARALLEL_H

#ifdef __cplusplus
extern "C" {
#endif

extern int par_cid;

int sem_init(void);
void begin_parallel(int n);
void barrier(void);
void end_parallel(void);
void sem_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
