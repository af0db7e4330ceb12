#!/usr/bin/env bash
# Makes docs/screenshot-linux.png: the conversion dialog of the real program, with a path in its
# box, taken on a private Xvfb display.
#
#   scripts/screenshot-linux.sh [PROGRAM]    (default: build/app/TolvaneDesktop)
#
# Needs Xvfb, xdotool and ImageMagick (scripts/packages.txt).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$repo/build/app/TolvaneDesktop}")
output=$repo/docs/screenshot-linux.png

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/xvfb.sh
source "$repo/scripts/xvfb.sh"
start_xvfb "$work"
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

(cd "$work" && exec timeout 30 "$program") &
app_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^TolvaneDesktop v1\.0$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.3
# Tab twice from OK to the box, type a path, and go back to OK, which keeps the focus.
xdotool key Tab Tab
xdotool type --delay 10 "/home/marie/cartes/Nord.gif"
xdotool key shift+Tab shift+Tab
sleep 0.3
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
xdotool key Escape
wait "$app_pid" || true
app_pid=
echo "wrote $output"
