#!/usr/bin/env bash
# find_elemcost against Google Benchmark on three kernels of known shape, in cycles at
# the nominal rate: medians, their ratio, each tool's spread and wall time over several
# rounds, and where elemcost's spread comes from.
#
#   bench/elemcost-vs-gbench.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# --smoke: two short rounds, to prove that it builds and starts (scripts/check runs it).
set -euo pipefail
program=elemcost_vs_gbench
usage="bench/elemcost-vs-gbench.sh"
source "$(dirname "$0")/clock_common.sh"
"$binary" "${args[@]}"
