// The temporary data files of this run: created exclusively, recorded where every process
// of the run sees the record, so that a run that fails removes exactly the files it made
// and never one that another run (or an earlier, killed one) left at a name.
#pragma once

#include <cstdio>

#include "memparm.h"

namespace tidewell::temp_files {

// Moves the record into memory that the processes of later parallel sections share; the
// driver calls it once before the first repetition. Without it the record is this
// process's own, which serves a run of one process. False when no memory can be shared.
bool share();

// Creates the temporary data file of the record's test, process count, repetition and
// process exclusively, and records it as this run's. nullptr with errno set when the name
// is taken (EEXIST) or the file cannot be created; nothing is recorded then.
std::FILE *create(const memparm &p);

// Forgets the file of (rep, cid): the analysis has consumed it, so a file at its name
// later is no longer this run's.
void forget(int rep, int cid);

// Forgets every file still recorded: the analysis stopped at one it could not open, and
// the files it had not read yet stay on disk, as they always have after that failure.
void keep_unread();

// Removes every temporary data file that this run created and has not consumed, provided
// the name still holds the very file created (same device and inode).
void remove_created();

// A temporary data file was written or read short: the run has to end with status 1.
void note_short();
bool any_short();

}  // namespace tidewell::temp_files
