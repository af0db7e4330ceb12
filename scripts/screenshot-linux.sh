#!/usr/bin/env bash
# Makes docs/screenshot-linux.png: the conversion dialog of the real program, opened on a map as
# from a file manager, taken on a private Xvfb display under the openbox window manager, title
# bar included, as users see it.
#
#   scripts/screenshot-linux.sh [PROGRAM]    (default: build/app/TolvaneDesktop)
#
# Needs Xvfb, openbox, xdotool and ImageMagick (scripts/packages.txt).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$repo/build/app/TolvaneDesktop}")
output=$repo/docs/screenshot-linux.png

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/xvfb.sh
source "$repo/scripts/xvfb.sh"
start_xvfb "$work"
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
sleep 1  # until it manages new windows

# Long enough that the box, which shows the end of the path, hides the temporary folder.
map=$work/home/marie/Documents/cartes/bretagne/nord_finistere_tuile_001.gif
mkdir -p "$(dirname "$map")"
printf 'GIF89a' >"$map"
(cd "$work" && exec timeout 30 "$program" "$map") &
app_pid=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^TolvaneDesktop v1\.0$' | head -n 1)
# openbox gives the new window the focus itself; xdotool's focus, which goes round the window
# manager, would leave the frame drawn inactive.
sleep 1
mkdir -p "$(dirname "$output")"
# The window manager's frame, title bar included, is the window's parent. Cut from one shot of the
# whole screen: each grab by import takes the focus from the dialog, which then looks inactive.
frame=$(xwininfo -tree -id "$window" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
geometry=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { printf "%dx%d+%d+%d", w, h, x, y }')
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$geometry" +repage "$output"
xdotool key Escape  # nothing is written
wait "$app_pid" || true
app_pid=
echo "wrote $output"
