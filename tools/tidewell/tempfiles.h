// The files of this run that must not outlive it: the temporary data files, and the draft
// of each result file. Created exclusively, recorded where every process of the run sees
// the record, so that a run that fails or is ended by a signal removes exactly the files
// it made and never one that another run (or an earlier, killed one) left at a name.
#pragma once

#include <cstdio>
#include <string>

#include "memparm.h"
#include "test_table.h"

namespace tidewell::temp_files {

// The record's files are created with the signals of groundwork::ending_signals() held
// back, so that none is created unrecorded.

// Moves the record into memory that the processes of later parallel sections share; the
// driver calls it once before the first repetition. Without it the record is this
// process's own, which serves a run of one process. False when no memory can be shared.
bool share();

// Creates the temporary data file of the record's test, process count, repetition and
// process exclusively, and records it as this run's. nullptr with errno set when the name
// is taken (EEXIST) or the file cannot be created; nothing is recorded then.
std::FILE *create(const memparm &p);

// A process of test `mode` could not write all of its data: the test's result must not be
// made from what is left. Seen by every process of the run, like the record.
void note_lost_data(int mode);
bool lost_data(int mode);

// Forgets the file of (rep, cid): the analysis has consumed it, so a file at its name
// later is no longer this run's.
void forget(int rep, int cid);

// Forgets every temporary data file still recorded: the analysis stopped at one it could
// not open, and the files it had not read yet stay on disk, as they always have after
// that failure.
void keep_unread();

// The draft of the result file of test `mode`: created exclusively beside the result name
// (named by draft_file_name) on the first call, recorded as this run's and kept open; each
// later call returns the same descriptor. The driver creates every draft before the first
// measurement, so that a run that could not save its result fails before it measures.
// -1 with errno set when the draft cannot be created.
int result_draft(int mode, int nproc);
// The same for the table of totals of test `mode` (totals.h): the key that the functions of
// a draft take in place of the test's number.
constexpr int totals_draft(int mode) {
    return test_count + mode;
}
// The same for the loaded-latency curve of test `mode` (-L).
constexpr int curve_draft(int mode) {
    return 2 * test_count + mode;
}
// The name of the test's draft; empty when there is none.
std::string draft_name(int mode);
// The caller has closed the draft's descriptor and renamed the draft onto the result name:
// the record lets go of it.
void release_draft(int mode);
// The caller has closed the draft's descriptor and gives the result up: the draft goes.
void discard_draft(int mode);

// Removes every file that this run created and has not consumed, provided the name still
// holds the very file created (same device and inode). Async-signal-safe: the signal
// handler of the driver calls it.
void remove_created();

// A temporary data file was written or read short, or stays on disk after it was read:
// the run has to end with status 1.
void note_failure();
bool any_failure();

}  // namespace tidewell::temp_files
