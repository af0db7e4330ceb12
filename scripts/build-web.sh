#!/usr/bin/env bash
# Builds the web page: the library compiled to WebAssembly with Debian's emscripten, and the site
# around it, written to build/web/site/ (its page: build/web/site/index.html). Installs what it
# needs: the Debian packages of scripts/packages-web.txt, and the npm packages pinned in
# web/package-lock.json (no browser is downloaded: the tests drive Debian's). The build is the web
# preset of CMakePresets.json, in build/web.
#   scripts/build-web.sh     (TOLVANE_JOBS parallel jobs, 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TOLVANE_JOBS:-3}

"$top/scripts/install-deps.sh" packages-web.txt
if ! command -v npm >/dev/null; then
  # Debian's Node comes without npm; a Node that brings its own (and conflicts with Debian's npm)
  # needs nothing more.
  "$top/scripts/install-deps.sh" packages-web-npm.txt
fi
# The lock file holds every package at the version tested; npm ci installs exactly those.
if ! cmp -s "$top/web/package-lock.json" "$top/web/node_modules/.package-lock.json" 2>/dev/null; then
  (cd "$top/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

# The preset names emscripten's toolchain, runs its tests under Node, and gives its optimiser the
# Node modules Debian keeps in /usr/share/nodejs.
cd "$top"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
echo "The site is in $top/build/web/site (open its index.html, or run scripts/run-web.sh)."
