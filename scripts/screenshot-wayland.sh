#!/usr/bin/env bash
# Makes docs/screenshot-wayland.png: the conversion dialog of the real program under Wayland
# (GDK_BACKEND=wayland), opened on a map as from a file manager, on a private headless sway,
# title bar and border included, as sway draws them; taken with grim.
#
#   scripts/screenshot-wayland.sh [PROGRAM]    (default: build/app/TolvaneDesktop)
#
# Needs sway, wtype, grim and python3 (scripts/packages.txt). As root, sway and the program run as
# nobody: sway will not run as root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$repo/build/app/TolvaneDesktop}")
output=$repo/docs/screenshot-wayland.png
# shellcheck source=tests/lib/desktop.sh
source "$repo/tests/lib/desktop.sh"
need sway swaymsg wtype grim python3

desk_work
user=$(id -un)
[[ $(id -u) == 0 ]] && user=nobody
chmod 755 "$work"
cp "$program" "$work/TolvaneDesktop"
start_sway "$work/wayland" "$user"

# Long enough that the box, which shows the end of the path, hides the temporary folder.
map=$work/home/marie/Documents/cartes/bretagne/nord_finistere_tuile_001.gif
mkdir -p "$(dirname "$map")"
printf 'GIF89a' >"$map"
launch "$work/app.log" "$work" "${wl_run[@]}" GDK_BACKEND=wayland GSETTINGS_BACKEND=memory \
  NO_AT_BRIDGE=1 timeout 30 "$work/TolvaneDesktop" "$map"
title='TolvaneDesktop v1.0'
wl_wait_window "$title" 10 || { echo "the dialog did not open"; exit 1; }
# The window's frame in sway's tree: its rectangle, and the title bar above it.
geometry=$("${wl_run[@]}" swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == sys.argv[1] and node.get("pid"):
        r, title_bar = node["rect"], node["deco_rect"]["height"]
        print("%d,%d %dx%d" % (r["x"], r["y"] - title_bar, r["width"], r["height"] + title_bar))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)' "$title")
sleep 0.5  # the first frame drawn
mkdir -p "$(dirname "$output")"
"${wl_run[@]}" grim -g "$geometry" - >"$output"
"${wl_run[@]}" wtype -k Escape -k F24  # nothing is written
expect_exit 0 || true
echo "wrote $output ($geometry)"
