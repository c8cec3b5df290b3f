# Cycle timing: what a mispredicted branch costs, and how the reported clock rate follows load.
show "Branch penalty: a conditional move costs the same on every data pattern; a conditional jump pays when the pattern is unpredictable" \
    branchcost 100000
disasm "The two ways to choose |x - y|: absdiff selects by a conditional move (no branch)" \
    branchcost absdiff
disasm "absdiff_asm selects by a conditional jump (jge)" branchcost absdiff_asm
show "Clock rate reported by the system before each of three long busy loops, with the highest so far" \
    mhzwatch 3
