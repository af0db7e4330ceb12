#!/usr/bin/env bash
# Tests the web page: builds it (scripts/build-web.sh, the web preset, in build/web) and the real
# tolvane from the same tree (the release preset, in build/release), runs the library's unit tests
# compiled to WebAssembly under Node, then the page in headless Chromium and Firefox ESR against
# tolvane (tests/web/browser_test.js).
#   scripts/test-web.sh     (TOLVANE_JOBS parallel jobs, 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TOLVANE_JOBS:-3}
cd "$top"

scripts/build-web.sh
ctest --preset web -j"$jobs"

# The reference the page is compared with: the command line, from this tree.
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target tolvane tolvane_catalogues

for browser in chromium firefox; do
  node tests/web/browser_test.js build/web/site build/release/cli/tolvane "$browser"
done
