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

python3 - "$work/tidewell" "$work/reference" <<'PY'
import statistics
import sys

tidewell = {}   # (from, to) -> {round: ns}
reference = {}  # (from, to) -> {round: (plain, locked, exchange)}
for line in open(sys.argv[1]):
    r, f, t, ns = line.split()
    tidewell.setdefault((f, t), {})[r] = float(ns)
for line in open(sys.argv[2]):
    r, f, t, *kinds = line.split()
    reference.setdefault((f, t), {})[r] = tuple(map(float, kinds))

print(f"{'pair':>8} {'tidewell':>9} {'plain':>9} {'ratio':>6} {'spread':>13}"
      f" {'locked':>9} {'exchange':>9}")
for pair, ours in tidewell.items():
    theirs = reference[pair]
    ratios = [ours[r] / theirs[r][0] for r in ours]
    median = statistics.median
    print(f"{pair[0] + '->' + pair[1]:>8} {median(ours.values()):9.1f}"
          f" {median(v[0] for v in theirs.values()):9.1f} {median(ratios):6.3f}"
          f" {min(ratios):6.3f}-{max(ratios):<6.3f}"
          f" {median(v[1] for v in theirs.values()):9.1f}"
          f" {median(v[2] for v in theirs.values()):9.1f}")
print("ns one way, medians over the rounds; ratio = tidewell / reference plain, per round")
PY
