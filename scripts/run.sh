#!/usr/bin/env bash
# Builds TolvaneDesktop for this machine and opens its dialog (on FILE, when one is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/linux"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target TolvaneDesktop tolvane >/dev/null
exec "$build/app/TolvaneDesktop" "$@"  # a file to open, as from a file manager
