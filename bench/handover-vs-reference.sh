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
require_built handover-vs-reference "$driver" "$reference" || exit 1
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
    order="tidewell reference"
    [ $((round % 2)) = 1 ] || order="reference tidewell"
    for who in $order; do
        if [ "$who" = tidewell ]; then
            "$driver" "${samples[@]}" "$a" "$b" "$b" "$a" | sed "s/^/$round /" >>"$work/tidewell"
        else
            "$reference" "${samples[@]}" "$a" "$b" "$b" "$a" | grep -v '^#' |
                sed "s/^/$round /" >>"$work/reference"
        fi
    done
    echo "round $round of $rounds done" >&2
done

"$root/bench/handover_summary.py" "$work/tidewell" "$work/reference"
