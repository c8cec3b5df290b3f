#!/usr/bin/env bash
# tidewell's latency (-m 4: a random chase over every line) against an independent reference
# chase, per level of the memory hierarchy (a working set inside L1, inside L2, inside L3 and
# far beyond the last level), measured side by side in each round; the median and spread of
# the ratios over the rounds (the machine is shared: absolute figures wander, ratios less).
#
#   bench/tidewell-latency-vs-reference.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# Every round runs, one after the other:
#   tidewell    the native tool, -m 4 -c 3 over every working set from the L1 class up
#               to the DRAM class (one sweep, as a user runs it)
#   reference   bench/latency_reference at the four working sets
# A ratio is tidewell's nanoseconds per load over the reference's: 1.00 is the same
# latency, above 1 slower. The reference's latencies are also given in core cycles at the
# fastest rate the core was measured at in any round: inside L1 that is the load-to-use
# latency.
# The cache sizes are the ones the toolkit believes (machinefacts), tidewell's result file is
# read through tideplot's CSV, and bench/tidewell_latency_summary.py makes the table.
# --smoke: one quick round over L1 and L2 only, to prove that everything builds and starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/tidewell_common.sh"
rounds=5
bench_arguments "$0" "--rounds N" -- "$@"
reference=$build/bench/latency_reference
tidewell=$build/bin/x86_64/tidewell
tideplot=$build/bin/tideplot
require_built tidewell-latency-vs-reference "$reference" "$tidewell" "$tideplot" || exit 1
load_facts "$build" || exit 1
cache_facts
# Half of a level is inside it with room for everything else the process touches; the L3
# class is four times the second level (a guest may own only part of a shared L3), the
# DRAM class four times the last level, at most 256 MiB.
size_l1=$(floor_pow2 $((l1 / 2)) 4096)
size_l2=$(floor_pow2 $((l2 / 2)) 4096)
size_l3=$(floor_pow2 $((4 * l2)) 4096)
if [ "$l3" -gt 0 ]; then
    [ "$size_l3" -le $((l3 / 2)) ] || size_l3=$(floor_pow2 $((l3 / 2)) 4096)
    size_dram=$(($(floor_pow2 "$l3" 4096) * 4))
else
    size_dram=$((64 << 20))
fi
[ "$size_dram" -le $((256 << 20)) ] || size_dram=$((256 << 20))
bench_classes "$size_l1" "$size_l2" "$size_l3" "$size_dram"
reference_opts=""
[ "$smoke" = 0 ] || reference_opts="-s 2 -d 1"
from=$(size_exponent "${sizes%% *}")
to=$(size_exponent "${sizes##* }")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bench_heading tidewell-latency-vs-reference
echo "caches: L1d $((l1 >> 10)) KiB, L2 $((l2 >> 10)) KiB, L3 $((l3 >> 20)) MiB"
echo "rounds: $rounds; tidewell -m 4 -c $reps -r $from -n $to"
for round in $(seq 1 "$rounds"); do
    dir=$work/round$round
    mkdir "$dir"
    (cd "$dir" && "$tidewell" -m 4 -c $reps -r "$from" -n "$to" >tidewell.log)
    tidewell_figures tidewell-latency-vs-reference "$dir/chart.m4.p1.lat" >"$dir/tidewell"
    # shellcheck disable=SC2086 # options and sizes are words
    "$reference" $reference_opts $sizes >"$dir/reference.raw"
    [ "$round" = 1 ] && sed -n 's/^# //p' "$dir/reference.raw"
    sed -n 's/^# core \([0-9.]*\) MHz.*/\1/p' "$dir/reference.raw" >"$dir/core_mhz"
    grep -v '^#' "$dir/reference.raw" >"$dir/reference"
    echo "round $round of $rounds done" >&2
done

python3 "$root/bench/tidewell_latency_summary.py" "$work" "$rounds" "$classes" "$sizes"
