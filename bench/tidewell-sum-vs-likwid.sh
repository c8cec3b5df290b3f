#!/usr/bin/env bash
# tidewell's total of two processes (the .sum of -m 0 -p 2, stride 1) beside likwid-bench's
# load kernel in two pinned threads, over the same working sets in L1, L2 and memory, as
# ratios tidewell / likwid-bench. Each round runs both on each class one after the other,
# in alternating order, so that a ratio compares two measurements a moment apart; the
# medians and ranges over the rounds follow (on a shared machine absolute figures wander,
# ratios much less).
#
#   bench/tidewell-sum-vs-likwid.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# Working sets, per process and per thread: a third of L1, a quarter of L2, and twice the
# last-level cache (the two together four times it). tidewell runs -m 0 -p 2 -s 1 with one
# size, -i 256 and 3 repetitions; likwid-bench runs load_avx (load_sse without AVX), -W N
# with both threads' arrays, two threads pinned by its own placement, the best of 5 samples
# of 64 MiB per thread.
# likwid-bench is not installed by this tree: `apt-get install likwid` on Debian.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=7
bench_arguments "$0" "--rounds N" -- "$@"
tidewell=$build/bin/x86_64/tidewell
tideplot=$build/bin/tideplot
require_built tidewell-sum-vs-likwid "$tidewell" "$tideplot" || exit 1
if ! command -v likwid-bench >/dev/null; then
    echo "tidewell-sum-vs-likwid: likwid-bench is not installed (Debian: apt-get install likwid)" >&2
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

# tidewell_total BYTES: the .sum cell of one working set of BYTES per process.
tidewell_total() {
    local e
    e=$(size_exponent "$1")
    rm -f "$work"/chart.m0.p2.*
    (cd "$work" && "$tidewell" -m 0 -p 2 -s 1 -r "$e" -n "$e" -i 256 -c $reps >tidewell.log)
    sizes=$1 tidewell_figures tidewell-sum-vs-likwid "$work/chart.m0.p2.sum" 1 | cut -d' ' -f2
}
# likwid_total BYTES: likwid-bench's MB/s of two threads of BYTES each, the best of 5 short
# samples (64 MiB per thread, at least 10 passes): one long sample on a busy machine never
# escapes preemption, as tidewell's best of many short kernel calls does.
likwid_total() {
    local iters=$(((1 << 26) / $1)) k
    [ "$iters" -ge 10 ] || iters=10
    for k in 1 2 3 4 5; do
        likwid-bench -t "$kernel" -W "N:$((2 * $1 / 1024))kB:2" -i "$iters" 2>/dev/null |
            awk '/^MByte\/s:/ { print $2 }'
    done | sort -g | tail -n 1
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
        if [ $((round % 2)) = 1 ]; then
            t=$(tidewell_total "$bytes")
            l=$(likwid_total "$bytes")
        else
            l=$(likwid_total "$bytes")
            t=$(tidewell_total "$bytes")
        fi
        echo "$class $t $l"
    done >>"$work/samples"
    echo "round $round of $rounds done" >&2
done

printf '%-7s %12s %12s %8s %8s %8s\n' class tidewell likwid median lowest highest
for class in $classes; do
    awk -v c="$class" '$1 == c && $3 > 0 { print $2, $3, $2 / $3 }' "$work/samples" |
        sort -k3,3g | awk -v c="$class" '
            { t[NR] = $1; l[NR] = $2; r[NR] = $3 }
            END {
                m = int((NR + 1) / 2)
                printf "%-7s %12.0f %12.0f %8.3f %8.3f %8.3f\n", c, t[m], l[m], r[m], r[1], r[NR]
            }'
done
echo "(MB/s of the median round; ratios tidewell / likwid-bench, median and range over rounds)"
