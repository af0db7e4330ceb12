#!/usr/bin/env bash
# Builds an optimised tolvane and measures every speed and memory goal against its yardstick.
# Usage: bench/run.sh [ROUNDS] [FILES] [MIB] [CARD-FILES] [ONLY]
# ONLY, a word of the rows to run ("card", "tmpfs", "calls", ...), leaves the others out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/bench"
"$top/scripts/install-deps.sh"
(cd "$top" && cmake --preset bench >/dev/null &&
  cmake --build --preset bench -j2 --target tolvane tolvane_bench >/dev/null)
"$build/bench/tolvane_bench" "$build/cli/tolvane" "${1:-5}" "${2:-5000}" "${3:-256}" "${4:-500}" ${5:+"$5"}
