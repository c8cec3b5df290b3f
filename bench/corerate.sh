#!/usr/bin/env bash
# The core's real rate, from a chain of dependent additions (one a cycle), against the
# nominal rate of cpuinfo in which the toolkit counts its cycles, and against the
# time-stamp counter.
#
#   bench/corerate.sh [--rounds N] [--smoke] [BUILD_DIR]
#
# --smoke: two short rounds, to prove that it builds and starts (scripts/check runs it).
set -euo pipefail
program=corerate
usage="bench/corerate.sh"
source "$(dirname "$0")/clock_common.sh"
"$binary" "${args[@]}"
