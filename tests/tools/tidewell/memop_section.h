// memop inside a parallel section of one process, as the driver runs it. Kept apart:
// the runtime's sem_init clashes with the POSIX one that C++ library headers declare.
#pragma once

#include "memparm.h"

int memop_in_section(memparm p);
