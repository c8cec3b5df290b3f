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

# present MARKER: what scripts/setup's list names to show that a package is there. An
# absolute path is a file that must exist, "check: FUNCTION" runs that test, anything else
# is a command looked up on PATH.
present() {
    case "$1" in
    /*) [ -e "$1" ] ;;
    check:*) "$(echo "${1#check:}" | tr -d ' ')" ;;
    *) command -v "$1" >/dev/null ;;
    esac
}

# try_build COMPILER ARGS... < SOURCE: true when the compiler builds the program from
# standard input (a C++ source) into a scratch directory with the arguments.
try_build() {
    local dir status=0
    dir=$(mktemp -d)
    "$@" -x c++ - -o "$dir/probe" >/dev/null 2>&1 || status=1
    rm -rf "$dir"
    return $status
}

# The 32-bit C++ run-time that the i386 programs link (g++-multilib).
links_i386_cxx() {
    command -v g++ >/dev/null &&
        echo '#include <string>
int main() { return static_cast<int>(std::string("x").size()) - 1; }' | try_build g++ -m32
}

# lld's Mach-O linker, found where clang looks for its own tools (Debian puts it on PATH
# only under a versioned name).
has_macho_linker() {
    command -v clang++ >/dev/null &&
        [ -x "$(clang++ -print-prog-name=ld64.lld 2>/dev/null)" ]
}

# clang's fuzzing run-time, which the fuzz target of the robust I/O links.
links_fuzzer() {
    command -v clang++ >/dev/null &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) {
    return 0;
}' | try_build clang++ -fsanitize=fuzzer
}

# two_processors NAME WHAT: true where this process may run on two processors or more; else
# says that NAME, which needs them for WHAT, was not run.
two_processors() {
    [ "$(nproc)" -ge 2 ] && return 0
    echo "$1: one processor, no $2, not run"
    return 1
}

# bench_smoke NAME PROGRAM SCRIPT ROWS PATTERN BUILD: proves that a benchmark still builds
# and starts by one quick round of `SCRIPT --smoke BUILD`, whose table must have ROWS rows
# that match PATTERN (an extended regular expression). The figures are not checked: a
# benchmark is not a test. Skips where BUILD has no PROGRAM (a path inside it), the native
# program the benchmark needs, which is built for x86-64 hosts only.
bench_smoke() {
    local name=$1 program=$2 script=$3 want=$4 pattern=$5 build=$6 out rows
    if [ ! -x "$build/$program" ]; then
        echo "$name: no native ${program##*/} for this host (x86-64 only), not run"
        return 0
    fi
    out=$("$ROOT/$script" --smoke "$build" 2>&1) || {
        echo "$out"
        echo "$name: failed"
        return 1
    }
    rows=$(grep -cE "$pattern" <<<"$out" || true)
    if [ "$rows" -ne "$want" ]; then
        echo "$out"
        echo "$name: expected $want table rows, got $rows"
        return 1
    fi
    echo "$name: passed"
}
