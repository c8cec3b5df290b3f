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
# --smoke: one quick round over L1 and L2 only, to prove that everything builds and starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
smoke=0
build=$root/build
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --smoke) smoke=1; shift ;;
        -*) echo "usage: $0 [--rounds N] [--smoke] [BUILD_DIR]" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
build=$(cd "$build" && pwd)
reference=$build/bench/latency_reference
tidewell=$build/bin/x86_64/tidewell
source "$root/bench/facts.sh"
require_built tidewell-latency-vs-reference "$reference" "$tidewell" || exit 1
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
classes="L1 L2 L3 DRAM"
sizes="$size_l1 $size_l2 $size_l3 $size_dram"
reference_opts=""
reps=3
if [ "$smoke" = 1 ]; then
    rounds=1
    classes="L1 L2"
    sizes="$size_l1 $size_l2"
    reference_opts="-s 2 -d 1"
    reps=1
fi
exponent_of() {  # tidewell's -n/-r exponent: 8 * 2^e bytes
    local e=0
    while [ $((8 << e)) -lt "$1" ]; do e=$((e + 1)); done
    echo $e
}
largest=${sizes##* }
smallest=${sizes%% *}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cells of tidewell's latency table at the sizes asked for, as "bytes ns" lines.
read_table() {  # result-file
    awk -v sizes="$sizes" '
        /^# / { next }
        !header { header = 1; n = 0
            for (k = 12; k + 7 <= length($0) + 1; k += 8) {
                label = substr($0, k, 8); split(label, f, " ")
                bytes[++n] = f[1] * (f[2] == "M" ? 1048576 : 1024)
            }
            next }
        { for (k = 1; k <= n; ++k) ns[bytes[k]] = substr($0, 12 + 8 * (k - 1), 8) + 0 }
        END {
            m = split(sizes, want, " ")
            for (k = 1; k <= m; ++k) {
                if (!(want[k] in ns)) {
                    print "tidewell-latency-vs-reference: no figure for " want[k] " bytes" > "/dev/stderr"
                    exit 1
                }
                print want[k], ns[want[k]]
            }
        }' "$1"
}

echo "tidewell-latency-vs-reference: $(fact processor), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "caches: L1d $((l1 >> 10)) KiB, L2 $((l2 >> 10)) KiB, L3 $((l3 >> 20)) MiB"
echo "rounds: $rounds; tidewell -m 4 -c $reps -r $(exponent_of "$smallest") -n $(exponent_of "$largest")"
for round in $(seq 1 "$rounds"); do
    dir=$work/round$round
    mkdir "$dir"
    (cd "$dir" && "$tidewell" -m 4 -c $reps -r "$(exponent_of "$smallest")" \
        -n "$(exponent_of "$largest")" >tidewell.log)
    read_table "$dir/chart.m4.p1.lat" >"$dir/tidewell"
    # shellcheck disable=SC2086 # options and sizes are words
    "$reference" $reference_opts $sizes >"$dir/reference.raw"
    [ "$round" = 1 ] && sed -n 's/^# //p' "$dir/reference.raw"
    sed -n 's/^# core \([0-9.]*\) MHz.*/\1/p' "$dir/reference.raw" >"$dir/core_mhz"
    grep -v '^#' "$dir/reference.raw" >"$dir/reference"
    echo "round $round of $rounds done" >&2
done

python3 - "$work" "$rounds" "$classes" "$sizes" <<'SUMMARY'
import statistics, sys
work, rounds, classes, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), [int(s) for s in sys.argv[4].split()]
def load(k, run):
    with open("%s/round%d/%s" % (work, k, run)) as f:
        return {int(c[0]): [float(x) for x in c[1:]] for c in (l.split() for l in f) if c}
tw = [load(k, "tidewell") for k in range(1, rounds + 1)]
# Other tenants only ever slow the core's measured rate down: the fastest round's is the core's.
mhz = max(float(open("%s/round%d/core_mhz" % (work, k)).read()) for k in range(1, rounds + 1))
ref = [load(k, "reference") for k in range(1, rounds + 1)]
def spread(v):
    m = statistics.median(v)
    return (max(v) - min(v)) / m * 100 if m else 0.0
print("%-5s %10s %12s %12s %11s %8s  %s" % ("level", "bytes", "tidewell ns", "reference ns",
                                         "ref cycles", "ratio", "spread"))
for cls, size in zip(classes, sizes):
    t = [r[size][0] for r in tw]
    f = [r[size][0] for r in ref]
    ratios = [a / b for a, b in zip(t, f) if b > 0]
    print("%-5s %10d %12.2f %12.2f %11.1f %8.3f  %5.1f%%" % (
        cls, size, statistics.median(t), statistics.median(f), statistics.median(f) * mhz / 1000,
        statistics.median(ratios) if ratios else float("nan"), spread(ratios) if ratios else 0))
SUMMARY
