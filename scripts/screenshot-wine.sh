#!/usr/bin/env bash
# Makes docs/screenshot-wine.png: the real 64-bit TolvaneDesktop.exe under Wine on Xvfb, after a
# map image has been picked with "...", cropped to the dialog.
#
#   scripts/screenshot-wine.sh [OUTPUT_PNG]   (default docs/screenshot-wine.png)
#
# Takes the program of the win64 preset's build (build/win64), building it first when it has none. Uses a Wine prefix of its own in a
# temporary folder.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/win64
output=$(realpath -m "${1:-$top/docs/screenshot-wine.png}")
program=$build/app/TolvaneDesktop.exe
for tool in wine Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshot-wine.sh: $tool is missing"; exit 1; }
done

if [[ ! -f $program ]]; then
  (cd "$top" && cmake --preset win64 >/dev/null &&
    cmake --build --preset win64 -j"${TOLVANE_JOBS:-2}" --target TolvaneDesktop)
fi

work=$(mktemp -d -t tolvane-shot.XXXXXX)
export TOLVANE_WINEPREFIX=$work/prefix
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/xvfb.sh
source "$top/scripts/xvfb.sh"
start_xvfb "$work"
export LC_ALL=C LANG=C

echo "Creating the Wine prefix"
"$top/scripts/wine-run.sh" cmd /c exit
# A map in C:\cartes, as a user would have it.
mkdir -p "$TOLVANE_WINEPREFIX/drive_c/cartes"
cp "$top/res/TolvaneDesktop.png" "$TOLVANE_WINEPREFIX/drive_c/cartes/Nord.gif"

window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
focus() { xdotool windowfocus --sync "$1"; sleep 0.3; }
gone() {  # gone TITLE_REGEX: waits until no such window is visible
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

echo "Running $program"
(cd "$TOLVANE_WINEPREFIX/drive_c" && exec timeout 60 "$top/scripts/wine-run.sh" "$program") &
app_pid=$!
dialog=$(window '^TolvaneDesktop v1\.0$') || { echo "screenshot-wine.sh: the dialog did not open"; exit 1; }
focus "$dialog"
# The focus starts on OK; the tab order then runs Annuler, the path box, "...".
xdotool key Tab Tab Tab space
chooser=$(window '^Open$') || { echo "screenshot-wine.sh: the chooser did not open"; exit 1; }
focus "$chooser"
sleep 1  # the chooser fills its list, then takes typing
xdotool type --delay 15 'C:\cartes\Nord.gif'
xdotool key Return
gone '^Open$' || { echo "screenshot-wine.sh: the chooser did not take the file"; exit 1; }
focus "$dialog"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"

mkdir -p "$(dirname "$output")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png"
convert "$work/shot.png" -strip "$output"
echo "Wrote $output (${WIDTH} x ${HEIGHT})"

xdotool key Escape  # Cancel: nothing is written
wait "$app_pid" || true
app_pid=
