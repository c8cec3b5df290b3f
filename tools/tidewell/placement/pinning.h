// Pinning the processes of a run: process k to the k-th processor of the affinity mask the
// run started with.
#pragma once

#include <string>
#include <vector>

namespace tidewell::placement {

// The processors of the calling process's affinity mask, in increasing order; empty when
// the mask cannot be read.
std::vector<int> affinity_processors();

// The processor for process k: the k-th of `processors`, counted round when there are
// fewer processors than processes; -1 when there are none.
int processor_for(const std::vector<int> &processors, int k);

// Binds the calling process to one processor. 0, or the errno of the refusal.
int pin_to(int processor);

// Gives the calling process the whole mask again. 0, or the errno of the refusal.
int unpin(const std::vector<int> &processors);

// The note on pinning: "no", or the processor of each process in order ("0,1,0").
std::string pinning_note(const std::vector<int> &processors, int processes, bool pinned);

}  // namespace tidewell::placement
