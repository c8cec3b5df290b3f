/*
 * Runs memop in a one-process parallel section, between semaphore setup and teardown, and returns
 * its status.
 */
#include "memop_section.h"

#include "memop.h"
#include "parallel.h"

int memop_in_section(memparm p) {
    sem_init();
    begin_parallel(1);
    const int status = memop(&p);
    end_parallel();
    sem_deinit();
    return status;
}
