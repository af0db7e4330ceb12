#!/usr/bin/env bash
# Builds an optimised tolvane and measures packing against a plain copy.
# Usage: bench/run.sh [MIB] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target tolvane pack_bench >/dev/null
"$build/bench/pack_bench" "$build/cli/tolvane" "${1:-256}" "${2:-5}"
