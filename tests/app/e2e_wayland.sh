#!/usr/bin/env bash
# The real TolvaneDesktop under Wayland (GDK_BACKEND=wayland), as GNOME and KDE users run it, on a
# headless sway of its own, driven by wtype's virtual keyboard; sway's tree tells which windows
# are open, their size and focus; grim takes the screenshots. One flow per run:
#
#   e2e_wayland.sh PROGRAM FLOW [SCREENSHOT_DIR]
#
# FLOW: path-enter (TolvaneDesktop PATH, Enter packs), pick-enter ("..." and the chooser, Enter),
# typed-enter (a typed path, Enter), escape (PATH, Escape writes nothing), about (F1, the About
# box, Escape); what a failure or a clash says: failure-box (a missing Sud.gif typed, Enter: the
# message box, then 255), read-only-box (a map in a read-only folder, as root), long-path (more
# than 257 characters packs; beyond PATH_MAX, the box), clash-box (the information box when
# another image of the folder has the same handheld name, then 0).
#
# Exits 77 (skipped) when sway, wtype, grim or python3 is missing, when sway cannot start, or when
# Return does not reach GTK here: each flow that needs it first presses it on the empty dialog
# (OK with an empty path ends the program with 0). Everything is driven from the keyboard: the
# headless back end has no pointer to click with.
#
# Two things lose keys on this rig, and both are worked around here:
#   - sway 1.7 sends a client no keyboard focus (wl_keyboard.enter) for a keyboard that appears
#     after its window mapped, and GTK drops keys that come without it: start_sway keeps a
#     waiting wtype, so that the seat has a keyboard before the program starts.
#   - wtype puts the keys of each call on new key codes, in the order they first appear, in a
#     keymap of its own. GTK 3's Wayland keymap never reports the keymap's highest key code for a
#     key symbol, so the key bindings (Return and KP_Enter activating the default button, space a
#     button) miss the last key of each call, while typed text, Tab, Escape and F1 arrive: each
#     call here ends with F24, which nothing uses.
set -euo pipefail
# shellcheck source=tests/lib/desktop.sh
source "$(dirname "$0")/../lib/desktop.sh"

program=$(realpath "$1")
flow=$2
shots=${3:-}
need sway swaymsg wtype grim python3
[[ $(id -u) != 0 ]] || need setpriv

desk_work
# sway will not run as root: as root, the compositor and the program run as nobody.
user=$(id -un)
[[ $(id -u) == 0 ]] && user=nobody
chmod 755 "$work"
if [[ $user != $(id -un) ]]; then
  # The build tree may lie where that user cannot reach (a clone in /root): a copy of its own.
  cp "$program" "$work/TolvaneDesktop"
  program=$work/TolvaneDesktop
fi
start_sway "$work/wayland" "$user" || { echo "SKIP: sway cannot start here"; exit 77; }

main_title='TolvaneDesktop v1.0'
res_dir=$(cd "$(dirname "$0")/../../res" && pwd)

program_command=("${wl_run[@]}" GDK_BACKEND=wayland GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  timeout 30 "$program")
dialog_opened() {
  wl_wait_window "$main_title" 10 || { fail "the dialog did not open: $(cat "$work/app.log")"; return 1; }
  # Mapped as users see it: the template's size at GTK's scale, floating, with the focus.
  local width height focused
  read -r width height focused < <(wl_window "$main_title")
  ((width > 2 * height && height >= 100 && height <= 160)) ||
    fail "the dialog is ${width}x$height"
  [[ $focused == true ]] || fail "the dialog does not have the focus"
  # The desktop ties the window to its entry by the app_id.
  local app_id wanted
  app_id=$("${wl_run[@]}" swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == sys.argv[1] and node.get("pid"):
        print(node.get("app_id"))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$main_title")
  wanted=$(sed -n 's/^StartupWMClass=//p' "$res_dir/tolvane-desktop.desktop")
  [[ $app_id == tolvane-desktop && $app_id == "$wanted" ]] ||
    fail "the dialog's app_id is '$app_id', its desktop entry's window class '$wanted'"
}

# A packing failure: a message box titled "TolvaneDesktop"; Enter dismisses it.
box_shown() { wl_window TolvaneDesktop >/dev/null; }
box_dismiss() {  # box_dismiss WHAT
  shot "wayland-$1-box"
  keys -k Return
  wl_wait_gone TolvaneDesktop 10 || fail "Enter did not close the $1 box"
}

keys() { "${wl_run[@]}" wtype "$@" -k F24; }  # keys WTYPE_ARGUMENTS...: one keymap per call

return_reaches_gtk() {  # Return on the empty dialog: OK, which ends the program with 0
  start_program "$start" || return 1
  keys -k Return
  if wait_exit "$app_pid" 3; then
    finish 0
    return 0
  fi
  stop_program
  return 1
}

needs_return() {  # skips the flow (77) when Return does not reach GTK here
  return_reaches_gtk && return 0
  echo "SKIP [$flow]: Return from wtype does not reach GTK under this compositor"
  exit 77
}

# The folders belong to the program's user: it writes the images.
maps=$work/cartes
start=$work/depart
mkdir -p "$maps" "$start"
head -c 5000 /dev/urandom >"$maps/Nord.gif"
printf '0123456789' >"$maps/Sud.inf"
chown -R "$user" "$maps" "$start"

begin "$flow"
case $flow in
  path-enter)
    needs_return
    start_program "$start" "$maps/Nord.gif" && {
      shot wayland-dialog
      keys -k Return
      finish 0
    }
    expect_images "$maps/Nord.gif.pdb"
    expect_image "$maps/Nord.gif.pdb" "$maps/Nord.gif" Nord.gif
    ;;
  pick-enter)
    needs_return
    start_program "$start" && {
      keys -k Tab -k Tab -k Tab -k space  # from OK: Annuler, the box, "..."
      wl_wait_window Ouvrir 10 || fail "the chooser did not open"
      keys -k slash -s 300 "${maps#/}/Sud.inf" -s 300 -k Return
      wl_wait_gone Ouvrir 10 || fail "the chooser did not close"
      keys -k Return
      finish 0
    }
    expect_images "$maps/Sud.inf.pdb"
    ;;
  typed-enter)
    needs_return
    start_program "$start" && {
      keys -k Tab -k Tab "$maps/Sud.inf" -k Return
      finish 0
    }
    expect_images "$start/Sud.inf.pdb"
    ;;
  escape)
    start_program "$start" "$maps/Nord.gif" && {
      shot wayland-dialog
      keys -k Escape
      finish 0
    }
    expect_images
    ;;
  about)
    start_program "$start" "$maps/Nord.gif" && {
      keys -k F1
      if wl_wait_window 'A propos de TolvaneDesktop' 10; then
        shot wayland-about
        keys -k Escape
        wl_wait_gone 'A propos de TolvaneDesktop' 10 || fail "Escape did not close the About box"
        wl_window "$main_title" >/dev/null || fail "the dialog closed with the About box"
      else
        fail "F1 opened no About box"
      fi
      keys -k Escape
      finish 0
    }
    expect_images
    ;;
  failure-box)
    needs_return
    start_program "$start" && {
      keys -k Tab -k Tab "$maps/Sud.gif" -k Return  # there is only Sud.inf
      expect_box failure
      finish 255
    }
    expect_images
    ;;
  read-only-box)
    [[ $(id -u) == 0 ]] || { echo "SKIP [$flow]: needs root, for a read-only mount"; exit 77; }
    needs_return
    # Read-only for root too: a read-only mount, not permission bits.
    readonly_dir=$work/lecture-seule
    mkdir -p "$readonly_dir"
    mount -t tmpfs -o size=1m,mode=755 tmpfs "$readonly_dir"
    on_exit "umount '$readonly_dir'"
    cp "$maps/Nord.gif" "$readonly_dir/"
    mount -o remount,ro "$readonly_dir"
    start_program "$start" "$readonly_dir/Nord.gif" && {
      keys -k Return
      expect_box failure
      finish 255
    }
    expect_images
    [[ $(ls -A "$readonly_dir") == Nord.gif ]] || fail "the read-only folder holds $(ls -A "$readonly_dir")"
    ;;
  long-path)
    needs_return
    # Folders of 60 characters: five give more than 257 characters, seventy more than PATH_MAX.
    part=$(printf 'dossier_%052d' 0)
    for count in 5 70; do
      deep=$work/profond
      rm -rf "$deep"
      mkdir "$deep"
      # One step at a time: mkdir and cp take no path beyond PATH_MAX.
      (cd "$deep" && for ((i = 0; i < count; i++)); do mkdir "$part" && cd "$part"; done && cp "$maps/Nord.gif" .)
      chown -R "$user" "$deep"
      for ((i = 0; i < count; i++)); do deep+=/$part; done
      start_program "$start" "$deep/Nord.gif" || continue
      keys -k Return
      if ((count == 5)); then
        finish 0
        [[ -e $deep/Nord.gif.pdb ]] || fail "${#deep} characters: no image beside the map"
      else
        expect_box failure
        finish 255
        (cd "$work/profond" && find . -name '*.pdb' | grep -q .) && fail "an image was written"
      fi
    done
    rm -rf "$work/profond"
    ;;
  clash-box)
    needs_return
    # The two names share their first 31 characters, all a Name field holds.
    first=carte_bretagne_nord_finistere_tuile_0001.gif
    second=carte_bretagne_nord_finistere_tuile_0002.gif
    cp "$maps/Nord.gif" "$maps/$first"
    cp "$maps/Sud.inf" "$maps/$second"
    chown "$user" "$maps/$first" "$maps/$second"
    start_program "$start" "$maps/$first" && {
      keys -k Return  # no other image yet: no box
      finish 0
    }
    start_program "$start" "$maps/$second" && {
      keys -k Return
      expect_box clash
      finish 0
    }
    expect_images "$maps/$first.pdb" "$maps/$second.pdb"
    ;;
  *)
    echo "e2e_wayland.sh: no flow '$flow'"
    exit 2
    ;;
esac

report "e2e_wayland.sh $flow"
