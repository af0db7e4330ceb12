#!/usr/bin/env bash
# Builds an optimised tolvane and measures every speed and memory goal against its yardstick.
# Usage: bench/run.sh [ROUNDS] [FILES] [MIB] [CARD-FILES]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target tolvane tolvane_bench >/dev/null
"$build/bench/tolvane_bench" "$build/cli/tolvane" "${1:-5}" "${2:-5000}" "${3:-256}" "${4:-500}"
