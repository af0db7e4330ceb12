#!/usr/bin/env bash
# Tests the web page: builds it (scripts/build-web.sh) and the real tolvane from the same tree,
# runs the library's unit tests compiled to WebAssembly under Node, then the page in headless
# Chromium and Firefox ESR against tolvane (tests/web/browser_test.js).
#   scripts/test-web.sh [BUILD_DIR]     (default: build/web; TOLVANE_JOBS parallel jobs, 4)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/web}
reference=$build-reference
jobs=${TOLVANE_JOBS:-4}

"$top/scripts/build-web.sh" "$build"
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$jobs" -L wasm

# The reference the page is compared with: the command line, from this tree.
cmake -S "$top" -B "$reference" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_GUI=OFF \
  -DTOLVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$reference" -j"$jobs" --target tolvane

for browser in chromium firefox; do
  node "$top/tests/web/browser_test.js" "$build/site" "$reference/cli/tolvane" "$browser"
done
