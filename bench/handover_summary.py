#!/usr/bin/env python3
"""The summary of bench/handover-vs-reference.sh: per ordered pair of processors, the median
one-way hand-over of the library and of the reference (plain, locked, exchange) over the
rounds, and the median and range of the per-round ratio library / reference plain.

    handover_summary.py TIDEWELL_ROWS REFERENCE_ROWS
"""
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
