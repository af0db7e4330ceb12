#!/usr/bin/env bash
# How long TolvaneDesktop takes to map its window under Xvfb, against a minimal GTK 3 window
# started the same way, in alternating rounds; prints both medians and their ratio (the goal: at
# most 1.1). Not part of the test run.
#
#   bench/startup.sh [ROUNDS]    (default 11)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"  # the release preset: the program as users get it
rounds=${1:-11}
"$top/scripts/install-deps.sh"
(cd "$top" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j2 --target TolvaneDesktop >/dev/null)
cc -O2 -Wall -Wextra -Werror -o "$build/map_time" "$top/bench/map_time.c" -lX11
cc -O2 -Wall -Wextra -Werror -o "$build/minimal_gtk_window" "$top/bench/minimal_gtk_window.c" -ldl

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/xvfb.sh
source "$top/scripts/xvfb.sh"
start_xvfb "$work"
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

# One untimed start of each fills the page cache.
"$build/map_time" 'TolvaneDesktop v1.0' "$build/app/TolvaneDesktop" >/dev/null
"$build/map_time" 'Minimal GTK window' "$build/minimal_gtk_window" >/dev/null
for _ in $(seq "$rounds"); do
  "$build/map_time" 'TolvaneDesktop v1.0' "$build/app/TolvaneDesktop" >>"$work/dialog"
  "$build/map_time" 'Minimal GTK window' "$build/minimal_gtk_window" >>"$work/gtk"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
dialog=$(median "$work/dialog")
gtk=$(median "$work/gtk")
echo "window mapped, median of $rounds rounds under Xvfb:"
echo "  TolvaneDesktop          $dialog s"
echo "  minimal GTK 3 window    $gtk s"
awk -v d="$dialog" -v g="$gtk" 'BEGIN { printf "  ratio                   %.3f (goal: at most 1.1)\n", d / g }'
