#!/usr/bin/env bash
# Builds the image reader's libFuzzer target with clang (address and undefined-behaviour
# sanitizers on) and fuzzes it for a bounded time from the seed corpus in tests/read/corpus.
# Fails on any crash, sanitizer report, leak, time-out or allocation over the limit; the input
# that caused it is kept in the build directory, to be added to the corpus as a regression case
# (tests/read/stream_db_reader_test.cpp reads every file there).
#
# Usage: scripts/fuzz.sh [SECONDS]     (default 60; the fuzz preset, in build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-60}

(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 >/dev/null)

# New inputs the fuzzer finds go to a scratch corpus; the committed seeds are only read.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The reader's memory is fixed: no single allocation may come near 16 MiB, whatever the input.
if ! "$build/fuzz/stream_db_reader_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=1024 -malloc_limit_mb=16 -max_len=70000 -print_final_stats=1 \
  -artifact_prefix="$build/" "$scratch" "$root/tests/read/corpus" 2>"$build/fuzz.log"; then
  tail -n 60 "$build/fuzz.log" >&2
  echo "fuzz.sh: the reader failed on an input; it is kept as $build/crash-* (or leak-*, timeout-*)" >&2
  exit 1
fi
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$build/fuzz.log" || true
echo "fuzz.sh: no failure in ${seconds}s"
