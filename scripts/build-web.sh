#!/usr/bin/env bash
# Builds the web page: the library compiled to WebAssembly with Debian's emscripten, and the site
# around it, written to build/web/site/ (its page: build/web/site/index.html). Installs what it
# needs: the Debian packages of scripts/packages-web.txt, and the npm packages pinned in
# web/package-lock.json (no browser is downloaded: the tests drive Debian's).
#   scripts/build-web.sh [BUILD_DIR]     (default: build/web; TOLVANE_JOBS parallel jobs, 4)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/web}
jobs=${TOLVANE_JOBS:-4}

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

# emscripten's optimiser needs Node modules that Debian keeps in /usr/share/nodejs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_WERROR=ON \
  -DTOLVANE_WEB_NODE_MODULES="$top/web/node_modules" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build "$build" -j"$jobs"
echo "The site is in $build/site (open $build/site/index.html, or run scripts/run-web.sh)."
