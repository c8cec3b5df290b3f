# The first stop: what the toolkit believes about this machine, from which every figure of
# the tour is read (what a cycle is, the caches that mark bandwidth's steps).
show "What the toolkit believes about this machine: the nominal rate and what a cycle is, the rates measured now, the caches as the kernel and sysconf see them, the vector width, i386 support" \
    machinefacts
