#!/usr/bin/env bash
# tidewell's total of two processes (the .sum of -m 0 -p 2, stride 1) beside likwid-bench's
# load kernel in two pinned threads, over the same working sets in L1, L2 and memory, as
# ratios tidewell / likwid-bench, and beside the tree's own reference of threads
# (bench/total_reference.cpp), which shares nothing of tidewell's start, clock or loop; and one
# process's figure (the .max of -p 1) beside one thread of each, which tells the kernels' own
# difference from that of the totals. Each round runs both on each class one after the other,
# in alternating order, so that a ratio compares two measurements a moment apart. The
# summary gives each tool's best figure over all rounds and their ratio (a neighbour's burst
# only ever makes a figure lower, so the best of many is the machine's), then the median and
# range of the rounds' own ratios.
#
#   bench/tidewell-sum-vs-likwid.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# Working sets, per process and per thread: a third of L1, a quarter of L2, and twice the
# last-level cache (the two together four times it). tidewell runs -m 0 -p 2 -s 1 with one
# size, -i 256 and 3 repetitions (and -p 1 the same); likwid-bench runs load_avx (load_sse
# without AVX), -W N with all threads' arrays, the threads pinned by its own placement, the
# best of 7 samples of 256 MiB per thread.
# likwid-bench comes from Debian's likwid package, which scripts/setup installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=7
bench_arguments "$0" "--rounds N" -- "$@"
tidewell=$build/bin/x86_64/tidewell
tideplot=$build/bin/tideplot
reference=$build/bench/total_reference
require_built tidewell-sum-vs-likwid "$tidewell" "$tideplot" "$reference" || exit 1
if ! command -v likwid-bench >/dev/null; then
    echo "tidewell-sum-vs-likwid: likwid-bench is not installed (scripts/setup installs it)" >&2
    exit 1
fi
load_facts "$build" || exit 1
cache_facts
size_l1=$(floor_pow2 $((l1 / 3)))
size_l2=$(floor_pow2 $((l2 / 4)))
if [ "$l3" -gt 0 ]; then
    size_mem=$(floor_pow2 $((2 * l3)))
else
    size_mem=$((32 << 20))
fi
[ "$size_mem" -le $((128 << 20)) ] || size_mem=$((128 << 20))
kernel=load_sse
grep -qw avx /proc/cpuinfo && kernel=load_avx
classes="L1 L2 memory"
sizes="$size_l1 $size_l2 $size_mem"
reps=3
if [ "$smoke" = 1 ]; then
    rounds=1
    classes="L1 L2"
    sizes="$size_l1 $size_l2"
    reps=1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tidewell_run PROCESSES BYTES: tidewell's figure of one working set of BYTES per process:
# one process's .max, or the .sum of two.
tidewell_run() {
    local e suffix=sum
    e=$(size_exponent "$2")
    [ "$1" = 1 ] && suffix=max
    rm -f "$work"/chart.m0.p"$1".*
    (cd "$work" && "$tidewell" -m 0 -p "$1" -s 1 -r "$e" -n "$e" -i 256 -c $reps >tidewell.log)
    sizes=$2 tidewell_figures tidewell-sum-vs-likwid "$work/chart.m0.p$1.$suffix" 1 |
        cut -d' ' -f2
}
# likwid_run THREADS BYTES: likwid-bench's MB/s of THREADS threads of BYTES each, the best of
# 7 samples of 256 MiB per thread (at least 10 passes), each well under a timer tick in the
# caches: one long sample on a busy machine never escapes preemption, as tidewell's best of
# many short windows does.
likwid_run() {
    local iters=$(((1 << 28) / $2)) k
    [ "$iters" -ge 10 ] || iters=10
    for k in 1 2 3 4 5 6 7; do
        likwid-bench -t "$kernel" -W "N:$(($1 * $2 / 1024))kB:$1" -i "$iters" 2>/dev/null |
            awk '/^MByte\/s:/ { print $2 }'
    done | sort -g | tail -n 1
}

# reference_run THREADS BYTES: the tree's own reference, threads of BYTES each started by a
# spin of their own and timed by CLOCK_MONOTONIC, the best of 200 samples of 1 ms.
reference_run() {
    "$reference" -T "$1" "$2" | cut -d' ' -f3
}

bench_heading tidewell-sum-vs-likwid
echo "caches: L1d $((l1 >> 10)) KiB, L2 $((l2 >> 10)) KiB, L3 $((l3 >> 20)) MiB;" \
    "per process: $sizes bytes; likwid-bench $kernel; rounds $rounds"
# shellcheck disable=SC2086 # the sizes are words
set -- $sizes
for round in $(seq 1 "$rounds"); do
    k=0
    for class in $classes; do
        k=$((k + 1))
        bytes=${!k}
        for n in 1 2; do
            if [ $((round % 2)) = 1 ]; then
                t=$(tidewell_run $n "$bytes")
                r=$(reference_run $n "$bytes")
                l=$(likwid_run $n "$bytes")
            else
                l=$(likwid_run $n "$bytes")
                r=$(reference_run $n "$bytes")
                t=$(tidewell_run $n "$bytes")
            fi
            echo "$class $n $t $r $l"
        done
    done >>"$work/samples"
    echo "round $round of $rounds done" >&2
done

# summary N: for N processes (threads), each tool's best over all rounds, tidewell's ratios
# to the two others' bests, and the median and range of the rounds' own ratios to the
# reference.
summary() {
    for class in $classes; do
        awk -v c="$class" -v n="$1" '$1 == c && $2 == n && $4 > 0 && $5 > 0' "$work/samples" |
            awk '{ print $3, $4, $5, $3 / $4 }' | sort -k4,4g | awk -v c="$class" '
            {
                q[NR] = $4
                if ($1 > t) t = $1
                if ($2 > r) r = $2
                if ($3 > l) l = $3
            }
            END {
                m = int((NR + 1) / 2)
                printf "%-7s %9.0f %9.0f %9.0f %8.3f %8.3f %8.3f %8.3f %8.3f\n", c, t, r, l,
                    t / r, t / l, q[m], q[1], q[NR]
            }'
    done
}
heading() {
    printf '%-7s %9s %9s %9s %8s %8s %8s %8s %8s\n' "$1" tidewell reference likwid \
        t/ref t/likwid median lowest highest
}
heading "total"
summary 2
heading "one"
summary 1
echo "(total: tidewell's .sum of -p 2 against two threads of each reference; one: tidewell's"
echo " .max of -p 1 against one thread. MB/s: the best of all rounds; t/ref and t/likwid: ratios"
echo " of the bests; median, lowest, highest: the rounds' own ratios tidewell / reference."
echo " Where the ratios of total and one agree, the total is as honest as one process's figure,"
echo " and what remains is the kernels' own difference)"
