# Shared by the scripts: where the tree is, and how to run a program of any build.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN="$ROOT/build/bin"

# True when the kernel executes 32-bit x86 programs itself (many do; some refuse them
# with "Exec format error"). Needs gcc with -m32 support.
kernel_runs_i386() {
    if [ -z "${KERNEL_RUNS_I386:-}" ]; then
        local dir
        dir=$(mktemp -d)
        KERNEL_RUNS_I386=no
        if echo 'int main(void) { return 0; }' | gcc -m32 -x c - -o "$dir/probe" 2>/dev/null &&
            "$dir/probe" 2>/dev/null; then
            KERNEL_RUNS_I386=yes
        fi
        rm -rf "$dir"
    fi
    [ "$KERNEL_RUNS_I386" = yes ]
}

# is_elf32 FILE: true for a 32-bit ELF file (the byte after the magic is 1).
is_elf32() {
    [ "$(od -An -tx1 -j4 -N1 "$1" 2>/dev/null | tr -d ' ')" = 01 ]
}

# run_any PROGRAM ARGS...: runs a program, through qemu-i386 when it is i386 code that
# this kernel refuses. Emulation shows behaviour, not speed.
run_any() {
    if is_elf32 "$1" && ! kernel_runs_i386; then
        qemu-i386 "$@"
    else
        "$@"
    fi
}
