#!/usr/bin/env bash
# Serves the web page's site (build/web/site, built first with scripts/build-web.sh when missing)
# on 127.0.0.1 alone, and prints its address. Stops with Ctrl+C.
#   scripts/run-web.sh [PORT]     (default: 8024)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
site=$top/build/web/site
port=${1:-8024}
[ -f "$site/index.html" ] || "$top/scripts/build-web.sh"
echo "TolvaneDesktop's page: http://127.0.0.1:$port/"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
