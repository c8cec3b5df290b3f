#!/usr/bin/env bash
# The robust I/O benchmark in its smoke mode (a 1 MB file, one round): proves in seconds
# that it still builds, runs, agrees with stdio byte for byte and keeps to reads of 8192
# bytes. Its ratios mean little at this size; bench/rio-vs-stdio.sh alone measures.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} # the default build to use: scripts/check passes its own
bench/rio-vs-stdio.sh --smoke "$build"
