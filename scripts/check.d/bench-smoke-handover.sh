#!/usr/bin/env bash
# Proves that the hand-over benchmark still builds and starts: one quick round of
# bench/handover-vs-reference.sh, in which both directions of the first pair of processors
# have a row with both figures and their ratio, for the library and for the tool. A process
# with one processor has no pair: the script says it skipped, and so does this.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cd "$ROOT" # a relative build folder is taken from the top of the tree
build=${1:-build} # the default build to use: scripts/check passes its own
two_processors bench-smoke-handover "pair to hand a line between" || exit 0
bench_smoke bench-smoke-handover bench/handover_bench bench/handover-vs-reference.sh 4 \
    '^ +[0-9]+->[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ ' "$build"
