#!/usr/bin/env bash
# Builds TolvaneDesktop for this machine and opens its dialog (on FILE, when one is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
"$top/scripts/install-deps.sh"
(cd "$top" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j"$(nproc)" --target TolvaneDesktop tolvane >/dev/null)
exec "$build/app/TolvaneDesktop" "$@"  # a file to open, as from a file manager
