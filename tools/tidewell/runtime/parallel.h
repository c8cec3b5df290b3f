/* The parallel runtime of the bandwidth tool: n processes made by fork that meet at a
 * barrier in shared memory.
 *
 *   sem_init();            prepare the barrier (this runtime's own routine; do not
 *                          include <semaphore.h> next to this header)
 *   begin_parallel(n);     from here n processes run; par_cid holds each one's id 0..n-1
 *   barrier();             returns in every process once all n have called it
 *   end_parallel();        only the process that called begin_parallel returns; it waits
 *                          for the others, and a process that died makes the run fail
 *   sem_deinit();          release what sem_init prepared
 *
 *   signal_parallel(sig);  for a signal handler of the process that called
 *                          begin_parallel (async-signal-safe): sends sig to every other
 *                          process of the section (and SIGCONT, so that a stopped one acts
 *                          on it), waits until each has ended and ends the section; sig
 *                          must end them. Does nothing in any other process.
 *
 * The no-argument sem_init keeps the name that the tool's driver calls, although it is
 * also the name of the POSIX call that initialises an unnamed semaphore. Linked into a
 * program, this definition takes the symbol for the whole process: such a program (the
 * tool links nothing else that uses semaphores) must not use POSIX unnamed semaphores,
 * and the runtime itself never includes <semaphore.h>, whose prototype would clash.
 *
 * Failures end the run rather than hang it: a process of the section that dies (also where
 * SIGCHLD is ignored and the kernel collects it unseen), or the
 * first process leaving through exit() while others still run, ends every process of the
 * section, prints one line on standard error and ends the process with exit status 1
 * (through exit(), so the program's exit handlers run in that process); so do a failed
 * fork or mapping and calls made out of order. A section with n below 1 runs one
 * process. Barriers and processes wait for each other with little spinning, so more
 * processes than processors work, only slower. */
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
void signal_parallel(int sig);

#ifdef __cplusplus
}
#endif

#endif
