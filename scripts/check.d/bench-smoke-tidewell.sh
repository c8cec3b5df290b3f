#!/usr/bin/env bash
# Proves that the tidewell benchmark still builds and starts: one quick round of
# bench/tidewell-vs-reference.sh over the first two cache levels, in which every test of
# both classes has a row with a steady rate and the tool's ratio.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
cd "$ROOT" # a relative build folder is taken from the top of the tree
bench_smoke bench-smoke-tidewell bench/bandwidth_reference bench/tidewell-vs-reference.sh 8 \
    '^(load sum|const store|load copy|copy store) +[0-9]+ +[0-9]+% +[0-9.]+ ' \
    "${1:-build}" # the default build to use: scripts/check passes its own
