# Threads racing on one shared counter, and what each repair costs, in nanoseconds per
# iteration. The native x86-64 build gives the times; the i386 build (build/bin/raceprobe,
# the program's own target) shows the same verdicts, through qemu-i386 where the kernel
# runs no 32-bit code.
show "Unlocked add to memory: increments that overlap are lost (BOOM!)" \
    x86_64/raceprobe 1000000 2 0
show "lock add: one atomic instruction, every update kept" x86_64/raceprobe 1000000 2 1
show "A mutex taken and released around each increment" x86_64/raceprobe 1000000 2 2
show "A semaphore waited on and posted around each increment" x86_64/raceprobe 1000000 2 3
show "The i386 build with the locked add (under emulation its time means nothing)" \
    raceprobe 100000 2 1
disasm "bad_incr: one addl to memory, no lock prefix" x86_64/raceprobe bad_incr
disasm "lock_incr: the same addl with the lock prefix" x86_64/raceprobe lock_incr
