#!/usr/bin/env bash
# The cost of one start_counter/get_counter pair in ns and nominal cycles, against rdtsc
# and clock_gettime(CLOCK_MONOTONIC) pairs, and the smallest reading the pair gives: the
# shortest interval worth measuring with it.
#
#   bench/clock-cost.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# --smoke: two short rounds, to prove that it builds and starts (scripts/check runs it).
set -euo pipefail
program=clock_cost
usage="bench/clock-cost.sh"
source "$(dirname "$0")/clock_common.sh"
"$binary" "${args[@]}"
