#!/usr/bin/env bash
# The loaded-latency curve (tidewell -m 4 -p 2 -L 5) beside the runs it must agree with at its
# ends: its top level (loaders flat out) beside the loaded run of the same processes without
# -L (tidewell -m 4 -p 2, the chase's largest cell and the loaders' rate in its notes), and its
# idle level (no load) beside a run of one process (tidewell -m 4 -p 1). The three run one
# after the other in each round, so that a ratio compares moments a few seconds apart; the
# medians and ranges over the rounds follow (on a shared machine absolute figures wander,
# ratios much less).
#
#   bench/curve-vs-loaded.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# The working set is twice the last-level cache (at least 32 MiB, at most 128 MiB), 2
# repetitions each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=7
bench_arguments "$0" "--rounds N" -- "$@"
tidewell=$build/bin/x86_64/tidewell
tideplot=$build/bin/tideplot
require_built curve-vs-loaded "$tidewell" "$tideplot" || exit 1
load_facts "$build" || exit 1
cache_facts
bytes=$((32 << 20))
[ "$l3" -le $((16 << 20)) ] || bytes=$(floor_pow2 $((2 * l3)))
[ "$bytes" -le $((128 << 20)) ] || bytes=$((128 << 20))
e=$(size_exponent "$bytes")
[ "$smoke" = 0 ] || rounds=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
    (cd "$work" && "$tidewell" -m 4 -c 2 -r "$e" -n "$e" "$@" >tidewell.log)
}
# The last cell of a latency table, and the MB/s of its loaders' note.
last_cell() {
    "$tideplot" --csv "$work/$1" | tail -n 1 | cut -d, -f3
}
loaders_rate() {
    sed -n 's/^# loaders .* each, \([0-9.]*\) MB\/s.*/\1/p' "$work/$1"
}

bench_heading curve-vs-loaded
echo "working set $bytes bytes (-n $e); rounds $rounds"
for round in $(seq 1 "$rounds"); do
    rm -f "$work"/chart.*
    run -p 2 -L 5
    # The curve's lines: the first (lowest bandwidth: the idle level) and the last.
    "$tideplot" --csv "$work/chart.m4.p2.curve" >"$work/curve.csv"
    idle=$(sed -n 2p "$work/curve.csv" | cut -d, -f2)
    top_mbps=$(tail -n 1 "$work/curve.csv" | cut -d, -f1)
    top_ns=$(tail -n 1 "$work/curve.csv" | cut -d, -f2)
    run -p 2
    loaded_ns=$(last_cell chart.m4.p2.lat)
    loaded_mbps=$(loaders_rate chart.m4.p2.lat)
    run -p 1
    alone_ns=$(last_cell chart.m4.p1.lat)
    echo "$idle $alone_ns $top_ns $loaded_ns $top_mbps $loaded_mbps" >>"$work/samples"
    echo "round $round of $rounds: idle $idle ns (alone $alone_ns); top $top_ns ns at" \
        "$top_mbps MB/s (loaded run $loaded_ns ns at $loaded_mbps MB/s)" >&2
done

printf '%-34s %8s %8s %8s\n' ratio median lowest highest
# column NAME A B: the median and range over the rounds of column A over column B.
column() {
    awk -v a="$2" -v b="$3" '$b > 0 { print $a / $b }' "$work/samples" | sort -g |
        awk -v name="$1" '
            { r[NR] = $1 }
            END { printf "%-34s %8.3f %8.3f %8.3f\n", name, r[int((NR + 1) / 2)], r[1], r[NR] }'
}
column "idle level / one process (ns)" 1 2
column "top level / loaded run (ns)" 3 4
column "top level / loaded run (MB/s)" 5 6
