#!/usr/bin/env bash
# Cuts the power at every step of tolvane's runs on the test's own FUSE file system (a batch of
# 50, -n, unpack -f, a 64 MiB image at every 8th write), in both forms: losing unsynced data, and
# losing unsynced names too. scripts/test.sh runs a spread of these steps (the power_cut test);
# this runs them all (1031 cuts and signals, about ten minutes here). As root.
#   scripts/power-cut-sweep.sh [BUILD_DIR] [--only=TEXT]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/power-cut}
[ $# -gt 0 ] && shift
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target tolvane
exec /usr/bin/python3 "$top/tests/cli/power_cut_test.py" "$build/cli/tolvane" "$top/tests/lib" \
  --full "$@"
