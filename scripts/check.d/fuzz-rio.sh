#!/usr/bin/env bash
# Fuzzes the robust I/O readers for a bounded time: random data served in random pieces,
# with interruptions, through line and block reads that are checked byte for byte. The
# fuzzer is the CMake target rio_fuzz of a clang++ build with TOOLKIT_FUZZ, made from
# nothing in build-fuzz (all but the inputs kept in build-fuzz/crashes goes first). Without
# clang++ it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-rio: clang++ not found, not run"
    exit 0
fi

mkdir -p build-fuzz
find build-fuzz -mindepth 1 -maxdepth 1 ! -name crashes -exec rm -rf {} +
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTOOLKIT_FUZZ=ON -DTOOLKIT_WERROR=ON >/dev/null
cmake --build build-fuzz --target rio_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An input that makes the fuzzer fail is kept where the message names it, whatever its
# size (the fuzzer prints only small inputs): the scratch folder goes when the script ends.
crashes=build-fuzz/crashes
mkdir -p "$crashes"
touch "$work/started"

# New inputs go to a scratch copy of the seed corpus; inputs up to 40000 bytes let the
# data span several of the reader's 8192-byte buffers.
mkdir "$work/corpus"
cp tests/lib/sturdy/fuzz/corpus/* "$work/corpus/"
build-fuzz/tests/rio_fuzz -max_total_time=60 -max_len=40000 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work/corpus" 2>"$work/log" || {
    tail -n 60 "$work/log"
    saved=$(find "$crashes" -type f -newer "$work/started")
    if [ -n "$saved" ]; then
        echo "fuzz-rio: failed; the input that failed is kept in:"
        echo "$saved" | sed 's/^/    /'
        echo "fuzz-rio: build-fuzz/tests/rio_fuzz FILE runs it again"
    else
        echo "fuzz-rio: failed before any input was found to fail; the fuzzer's output is above"
    fi
    exit 1
}
grep -E '^stat::number_of_executed_units' "$work/log" || true
echo "fuzz-rio: passed"
