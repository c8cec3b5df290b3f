#!/usr/bin/env bash
# tidewell's hand-over of a cache line between two processors (the library of the
# core-to-core test) against an independent reference, for the first two processors of the
# affinity mask in both directions, measured side by side in each round; the median and
# spread of the ratios over the rounds (the machine is shared: absolute figures wander,
# ratios less).
#
#   bench/handover-vs-reference.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# Every round runs, in an order that alternates from round to round:
#   tidewell    bench/handover_bench A B B A: the library's two pinned processes, a plain
#               store seen by a spinning load
#   reference   bench/c2c_reference A B B A: two pinned threads, the same hand-over (plain)
#               and, for scale, a locked increment and an exchange in its place
#   -m 7        taskset -c A,B tidewell -m 7 -c 1: the whole tool, its table's two cells
# A ratio is the library's one-way nanoseconds over the reference's plain ones: 1.00 is the
# same figure, above 1 slower.
# --smoke: one short round, to prove that everything builds and runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=5
bench_arguments "$0" "--rounds N" -- "$@"
driver=$build/bench/handover_bench
reference=$build/bench/c2c_reference
tool=$build/bin/x86_64/tidewell
require_built handover-vs-reference "$driver" "$reference" "$tool" || exit 1
load_facts "$build" || exit 1
samples=()
if [ "$smoke" = 1 ]; then
    rounds=1
    samples=(-s 20)
fi
mapfile -t cpus < <("$driver")
bench_heading handover-vs-reference
if [ "${#cpus[@]}" -lt 2 ]; then
    echo "skipped: a hand-over needs two processors, and this process has ${#cpus[@]}"
    exit 0
fi
a=${cpus[0]}
b=${cpus[1]}
echo "rounds: $rounds; pairs $a->$b and $b->$a"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq 1 "$rounds"); do
    order="tidewell reference m7"
    [ $((round % 2)) = 1 ] || order="m7 reference tidewell"
    for who in $order; do
        if [ "$who" = m7 ]; then
            # The table's cells as FROM TO ns: the header names the columns' processors.
            (cd "$work" && taskset -c "$a,$b" "$tool" -m 7 -c 1 >/dev/null &&
                awk -v r="$round" '/^#/ { next } !cols { n = split($0, c); cols = 1; next }
                    { for (k = 2; k <= NF; k++) if (c[k] != $1) print r, $1, c[k], $k }' \
                    chart.m7.p2.c2c && rm -f chart.m7.p2.c2c) >>"$work/m7"
        elif [ "$who" = tidewell ]; then
            "$driver" "${samples[@]}" "$a" "$b" "$b" "$a" | sed "s/^/$round /" >>"$work/tidewell"
        else
            "$reference" "${samples[@]}" "$a" "$b" "$b" "$a" | grep -v '^#' |
                sed "s/^/$round /" >>"$work/reference"
        fi
    done
    echo "round $round of $rounds done" >&2
done

echo "the library, bench/handover_bench:"
"$root/bench/handover_summary.py" "$work/tidewell" "$work/reference"
echo "the tool, tidewell -m 7 -c 1 (each cell one repetition):"
"$root/bench/handover_summary.py" "$work/m7" "$work/reference"
