#!/usr/bin/env bash
# The robust I/O reader against the C library's stdio, side by side in one run:
# rio_readlineb against getline and rio_readnb against fread, over a text file of about
# 100 MB (lines of 0 to 130 characters) read straight from the file and through a pipe that
# a child process feeds in pieces of random sizes. Blocks are 1000 bytes; "bigblocks" are
# 64 KiB, where fread reads straight into the caller's memory in large reads while the
# reader's contract keeps it to reads of 8192 bytes into its own buffer.
#
# Each round runs every case once with each reader, the order alternating between rounds.
# The table gives rio's speed as a ratio of stdio's (stdio's time / rio's time, so above 1
# rio is faster): median and lowest-highest over the rounds, for the reading process's CPU
# time (through a pipe, the reader's own work) and for wall time (through a pipe, also the
# feeder's work and the waits for it). Both readers must report the same lines or blocks
# and checksum in every run. Then strace shows that every read of the data asks for 8192
# bytes, and how many there are.
#
#   bench/rio-vs-stdio.sh [--smoke] [BUILD_DIR]
#
# Uses BUILD_DIR/bench/rio_bench (default build/; `cmake --build build --target rio_bench`).
# --smoke: a 1 MB file and one round, to show in seconds that it builds and runs.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
build=build
for arg in "$@"; do
    case $arg in
        --smoke) smoke=1 ;;
        -*) echo "usage: $0 [--smoke] [BUILD_DIR]" >&2; exit 2 ;;
        *) build=$arg ;;
    esac
done
bench=$build/bench/rio_bench
if [ ! -x "$bench" ]; then
    echo "rio-vs-stdio: $bench is missing; build it with: cmake --build $build --target rio_bench" >&2
    exit 1
fi

if [ "$smoke" = 1 ]; then
    bytes=1000000 rounds=1
else
    bytes=100000000 rounds=7
fi
cases=("lines file" "lines pipe" "blocks file" "blocks pipe" "bigblocks file" "bigblocks pipe")
reference() { case $1 in lines) echo getline ;; *) echo fread ;; esac; }
label() { echo "$1-from-$2"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work/data" "$bytes" 1

# One reading: prints "wall cpu units checksum".
reading() { "$bench" "$1" "$2" "$3" "$work/data" "$4"; }

for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then order=(rio stdio); else order=(stdio rio); fi
    for c in "${cases[@]}"; do
        read -r what source <<<"$c"
        declare -A result=()
        for reader in "${order[@]}"; do
            result[$reader]=$(reading "$what" "$reader" "$source" "$round")
        done
        read -r rio_wall rio_cpu rio_units rio_sum <<<"${result[rio]}"
        read -r std_wall std_cpu std_units std_sum <<<"${result[stdio]}"
        if [ "$rio_units $rio_sum" != "$std_units $std_sum" ]; then
            echo "rio-vs-stdio: $(label "$what" "$source") differs: rio $rio_units units," \
                "checksum $rio_sum; stdio $std_units units, checksum $std_sum" >&2
            exit 1
        fi
        awk -v s="$std_cpu" -v r="$rio_cpu" 'BEGIN { printf "%.4f\n", s / r }' \
            >>"$work/cpu.$what.$source"
        awk -v s="$std_wall" -v r="$rio_wall" 'BEGIN { printf "%.4f\n", s / r }' \
            >>"$work/wall.$what.$source"
        echo "$rio_units" >"$work/units.$what.$source"
    done
done

# "median (lowest-highest)" of the ratios in a file.
summary() {
    sort -g "$1" | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}

echo "rio's speed as a ratio of stdio's (stdio time / rio time; above 1: rio faster)"
echo "$bytes bytes, $rounds round(s), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %-9s %-10s %-22s %-22s\n' case reference units "cpu: median (range)" \
    "wall: median (range)"
for c in "${cases[@]}"; do
    read -r what source <<<"$c"
    printf '%-22s %-9s %-10s %-22s %-22s\n' "$(label "$what" "$source")" "$(reference "$what")" \
        "$(cat "$work/units.$what.$source")" "$(summary "$work/cpu.$what.$source")" \
        "$(summary "$work/wall.$what.$source")"
done

echo
if ! command -v strace >/dev/null 2>&1; then
    echo "rio-vs-stdio: strace not found (scripts/setup installs it): read calls not checked"
    exit 0
fi
# The data arrives on descriptor 100; every read of it must ask for 8192 bytes. From a file
# every read brings 8192 bytes but the last, so a file of N bytes takes N / 8192 reads
# (rounded up) that bring data; then every call that meets the end reads once more, as the
# end is not remembered (a short last line or block makes two such calls).
echo "read calls of rio on the data (strace -f -e trace=read)"
file_reads=$(((bytes + 8191) / 8192))
for c in "${cases[@]}"; do
    read -r what source <<<"$c"
    # LeakSanitizer cannot run under ptrace, should the build be a sanitizer build.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=read \
        -o "$work/trace" "$bench" "$what" rio "$source" "$work/data" 1 >/dev/null
    sed -nE 's/^[0-9]+ +read\(100, .*, ([0-9]+)\) += (-?[0-9]+).*/\1 \2/p' "$work/trace" \
        >"$work/reads"
    calls=$(wc -l <"$work/reads")
    other=$(awk '$1 != 8192' "$work/reads" | wc -l)
    data=$(awk '$2 > 0' "$work/reads" | wc -l)
    ends=$(awk '$2 == 0' "$work/reads" | wc -l)
    got=$(awk '$2 > 0 { s += $2 } END { print s + 0 }' "$work/reads")
    printf '%-22s %7d calls, %d asking other than 8192 bytes; %d brought %d bytes, %d met the end' \
        "$(label "$what" "$source")" "$calls" "$other" "$data" "$got" "$ends"
    if [ "$source" = file ]; then printf ' (a file: %d bring data)' "$file_reads"; fi
    echo
    if [ "$other" -ne 0 ] || [ "$got" -ne "$bytes" ] || [ "$ends" -lt 1 ] ||
        { [ "$source" = file ] && [ "$data" -ne "$file_reads" ]; }; then
        echo "rio-vs-stdio: the reader's read calls are not what its contract says" >&2
        exit 1
    fi
done
