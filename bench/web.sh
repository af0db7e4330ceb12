#!/usr/bin/env bash
# Measures the web page's goals in headless Chromium and Firefox ESR (bench/web_bench.js): builds
# the site first (scripts/build-web.sh), then prints one table row per goal and browser.
# Usage: bench/web.sh [ROUNDS]     (default 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build-web.sh" >/dev/null
echo "| browser | work | time | floor | its time | ratio | rounds | bound |"
echo "|---|---|---|---|---|---|---|---|"
for browser in chromium firefox; do
  node "$top/bench/web_bench.js" "$top/build/web/site" "$browser" "${1:-3}"
done
