#!/usr/bin/env bash
# Fuzzes the robust I/O readers for a bounded time: random data served in random pieces,
# with interruptions, through line and block reads that are checked byte for byte. Needs
# clang++ with its fuzzing runtime; without clang++ it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-rio: clang++ not found, not run"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --wrap=read puts the target's seam under the readers' calls to read.
clang++ -std=c++20 -g -O1 -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Iinclude/groundwork lib/sturdy/rio.cpp lib/sturdy/report.cpp tests/lib/sturdy/fuzz/rio_fuzz.cpp \
    -Wl,--wrap=read -o "$work/rio_fuzz"

# New inputs go to a scratch copy of the seed corpus; inputs up to 40000 bytes let the
# data span several of the reader's 8192-byte buffers.
mkdir "$work/corpus"
cp tests/lib/sturdy/fuzz/corpus/* "$work/corpus/"
"$work/rio_fuzz" -max_total_time=60 -max_len=40000 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" 2>"$work/log" || {
    tail -n 60 "$work/log"
    echo "fuzz-rio: failed; the input that failed is shown above"
    exit 1
}
grep -E '^stat::number_of_executed_units' "$work/log" || true
echo "fuzz-rio: passed"
