# Machine-level demonstrations: the same computation with values in registers or in the
# frame, procedure calls and recursion as the optimised code makes them, where the heap and
# the stack put things, and a loop's shape.
show "Euclid in three forms; the first traces each of its calls" gcdforms 48 18
show "Negative operands: the truncating remainder follows the dividend's sign" gcdforms 4 -6
printf '\n=== %s\n$ llvm-objdump --macho --private-header macos/gcdforms\n' \
    "The macOS build: a Mach-O x86-64 executable (it runs only on macOS; it prints no trace)"
if [ -e "$BIN/macos/gcdforms" ]; then
    llvm-objdump --macho --private-header "$BIN/macos/gcdforms" | tail -n +2
else
    echo "(not built: it needs clang++ and ld64.lld)"
fi

show "Recursion and mutual recursion" selfcall
disasm "rexp: a real call to itself, and the doubling done after it returns" selfcall rexp
disasm "even: real calls to odd and to itself, each followed by a return" selfcall even
show "A two-level call" leaftop
show "A call with two computed arguments" firstlast
show "A product stored through a pointer by a routine in another unit" prodsave
disasm "multstore: dest waits in a callee-saved register across the call to mult2" \
    prodsave multstore
show "One call of the library's output routine" greeting

show "Blocks from the heap: the gaps between addresses show headers and alignment" heapgrid
disasm "proca: 736 bytes below the stack pointer plus the 128-byte red zone, fixed offsets, one indexed element" \
    bareprog proca
show "The address of a local of main (x86-64)" stackspot
show "The same on i386: a 32-bit address (under qemu-i386 where the kernel runs no 32-bit code)" \
    i386/stackspot
show "A while loop run on -2: the low byte of -2 is the exit status" jumpshape
disasm "loop: a jump into the test at the bottom, which branches back up to the body" \
    jumpshape loop
