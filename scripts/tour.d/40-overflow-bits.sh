# Telling whether a multiplication overflowed, and what operations on bits really do.
show "Overflow verdicts from the multiply's flags; tmult_ok1 loses its flag (ERR)" prodcheck 3 4
show "A signed product that wraps to the minimum, an unsigned one that fits" \
    prodcheck 4611686018427387904 2
show "The minimum times -1: answered without the divide that would trap" \
    prodcheck -1 -9223372036854775808
disasm "tmult_ok1: the flag lands in %al, then 0 is written over it" prodcheck tmult_ok1
show "8-bit overflow tests against the range reference: the flawed one disagrees at once" \
    ovfcompare
show "Or and exclusive-or from bit set and bit clear alone" bitmask 0x69 0x55
show "Exchanging by exclusive-or: an element exchanged with itself becomes 0" \
    xorexchange 1 2 3 4 5
show "Dividing by 8 and 16 with shifts, rounded toward zero" shiftquot -9 17 -1
disasm "srl, named for a logical shift, shifts arithmetically (sar)" ../lib/shiftkinds.o srl
disasm "sra, named for an arithmetic shift, shifts logically (shr)" ../lib/shiftkinds.o sra
