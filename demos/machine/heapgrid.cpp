// heapgrid: where the allocator places blocks of growing and of alternating sizes. The
// gaps between successive addresses show each block's header and alignment.
#include <stdio.h>
#include <stdlib.h>

#include <array>

#include "die.h"

namespace {

// Members ordered so that padding shows: 7 bytes follow tag and 4 follow count.
struct TestRecord {
    char tag;
    double weight;
    int count;
    long total;
};
static_assert(sizeof(TestRecord) == 32, "the record's padding is part of the demonstration");

// Every block stays reachable until the process ends: the blocks are never freed, and a
// leak checker should not report them as lost.
std::array<void *, 21> blocks;
size_t nblocks = 0;

void allocate(int size) {
    void *block = malloc(static_cast<size_t>(size));
    if (block == nullptr)
        groundwork::die(1, "heapgrid: cannot allocate %d bytes\n", size);
    blocks.at(nblocks++) = block;
    printf("Allocated %d block at address %p\n", size, block);
}

}  // namespace

int main() {
    printf("Test structure has size %d\n", static_cast<int>(sizeof(TestRecord)));
    printf("Incrementing\n");
    for (int size = 4; size <= 63; size += 4)
        allocate(size);
    printf("Nonlinear\n");
    for (int size = 16; size <= 63; size += 16) {
        allocate(2 * size);
        allocate(size);
    }
    return 0;
}
