#!/usr/bin/env python3
"""The summary of bench/tidewell-latency-vs-reference.sh: per level, the median latencies of
tidewell and of the reference, the reference's in core cycles, and the median and spread of
their ratio over the rounds.

    tidewell_latency_summary.py WORK ROUNDS "CLASSES" "SIZES"

WORK/roundK/tidewell and WORK/roundK/reference hold one round's lines "bytes ns [cycles]",
one per size asked for; WORK/roundK/core_mhz the core's rate that round's reference
measured."""
import statistics
import sys

work, rounds = sys.argv[1], int(sys.argv[2])
classes, sizes = sys.argv[3].split(), [int(s) for s in sys.argv[4].split()]


def load(round_, run):
    """{size: [figures]} of one run."""
    with open("%s/round%d/%s" % (work, round_, run)) as f:
        return {int(c[0]): [float(x) for x in c[1:]] for c in (line.split() for line in f) if c}


def spread(values):
    """(max - min) / median in percent."""
    m = statistics.median(values)
    return (max(values) - min(values)) / m * 100 if m else 0.0


tw = [load(k, "tidewell") for k in range(1, rounds + 1)]
ref = [load(k, "reference") for k in range(1, rounds + 1)]
# Other tenants only ever slow the core's measured rate down: the fastest round's is the core's.
mhz = max(float(open("%s/round%d/core_mhz" % (work, k)).read()) for k in range(1, rounds + 1))

print("%-5s %10s %12s %12s %11s %8s  %s" % ("level", "bytes", "tidewell ns", "reference ns",
                                         "ref cycles", "ratio", "spread"))
for cls, size in zip(classes, sizes):
    t = [r[size][0] for r in tw]
    f = [r[size][0] for r in ref]
    ratios = [a / b for a, b in zip(t, f) if b > 0]
    print("%-5s %10d %12.2f %12.2f %11.1f %8.3f  %5.1f%%" % (
        cls, size, statistics.median(t), statistics.median(f), statistics.median(f) * mhz / 1000,
        statistics.median(ratios) if ratios else float("nan"), spread(ratios) if ratios else 0))
