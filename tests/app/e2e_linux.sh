#!/usr/bin/env bash
# Drives the real TolvaneDesktop on a private Xvfb display with real key presses and mouse clicks:
# the GTK chooser, OK, Annuler, Escape, the About box, and the files and exit statuses that follow.
#
#   e2e_linux.sh PROGRAM CLOSE_WINDOW XDND_DROP [SCREENSHOT_DIR]
#
# CLOSE_WINDOW is the small helper that sends a window WM_DELETE_WINDOW, as a close box does;
# XDND_DROP drops files on a window as a file manager does.
#
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or python3 is missing. The same flows under
# Wayland are e2e_wayland.sh's.
set -euo pipefail
# shellcheck source=tests/lib/desktop.sh
source "$(dirname "$0")/../lib/desktop.sh"

program=$(realpath "$1")
close_window=$(realpath "$2")
xdnd_drop=$(realpath "$3")
shots=${4:-}
res_dir=$(cd "$(dirname "$0")/../../res" && pwd)
need Xvfb xdotool xprop od cmp import compare python3

desk_work
start_xvfb "$work"
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

# --- driving the program -------------------------------------------------------------------------

program_command=(timeout 30 "$program")
dialog_opened() {
  main_window=$(wait_window '^TolvaneDesktop v1\.0$') || { fail "the dialog did not open"; return 1; }
  focus "$main_window"
}

wait_window() { x_wait_window "$@"; }
wait_gone() { x_wait_gone "$@"; }
focus() { x_focus "$1"; }

# Clicks at a point given in the dialog units of the window's template (width x height units).
click_dlu() {  # click_dlu WINDOW TEMPLATE_WIDTH TEMPLATE_HEIGHT X Y [BUTTON]
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $(($4 * WIDTH / $2)) $(($5 * HEIGHT / $3)) click "${6:-1}"
}
click_main() { click_dlu "$main_window" 320 57 "$@"; }
# The centres of the template's controls.
ok_button=(285 14)
cancel_button=(285 41)
path_box=(108 35)
browse_button=(219 35)
free_area=(285 27)  # between OK and Annuler

type_into_chooser() {  # type_into_chooser ABSOLUTE_PATH: "/" opens GTK's location field
  local chooser
  chooser=$(wait_window '^Ouvrir$') || { fail "the file chooser did not open"; return 1; }
  focus "$chooser"
  xdotool type --delay 30 "/"
  sleep 0.4
  xdotool type --delay 30 "${1#/}"
  sleep 0.4
  xdotool key Return
  wait_gone "$chooser" || fail "the chooser did not close"
}

centre_of() {  # centre_of WINDOW: prints "x y"
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

expect_centred() {  # expect_centred WINDOW "X Y": within a pixel of rounding
  local actual wanted
  read -ra actual <<<"$(centre_of "$1")"
  read -ra wanted <<<"$2"
  ((${actual[0]} - ${wanted[0]} <= 1 && ${wanted[0]} - ${actual[0]} <= 1 &&
    ${actual[1]} - ${wanted[1]} <= 1 && ${wanted[1]} - ${actual[1]} <= 1)) ||
    fail "window centred at ${actual[*]}, expected ${wanted[*]}"
}

finish_seconds=30

# GTK's popup menu is a window of its own, of the program's class, beside the dialog.
menu_open() { (($(xdotool search --onlyvisible --class '^tolvane-desktop$' 2>/dev/null | wc -l) > 1)); }

# A packing failure: a message box titled "TolvaneDesktop", a dialog window over the conversion
# dialog, with one OK that Enter or Escape presses; the program ends only once it is dismissed.
# An information box looks the same. (GTK names its popup menus after the program too: the
# window type tells the box apart.)
message_box() {  # prints the box's window id
  local id
  for id in $(xdotool search --onlyvisible --name '^TolvaneDesktop$' 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
      echo "$id" && return 0
  done
  return 1
}
box_shown() { message_box >/dev/null; }
box_dismiss() {  # box_dismiss WHAT [KEY]: KEY dismisses it (Return)
  local box
  box=$(message_box) || { fail "no $1 message box"; return 0; }
  xprop -id "$box" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$main_window")" ||
    fail "the $1 box does not belong to the dialog: $(xprop -id "$box" WM_TRANSIENT_FOR)"
  shot "$1-box"
  focus "$box"
  xdotool key "${2:-Return}"
  wait_gone "$box" || fail "${2:-Return} did not close the $1 box"
}

# --- checking the files --------------------------------------------------------------------------

ascii_hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The Name field of the images below is given as hex ("hex:" and ascii_hex NAME).

expect_files() {  # expect_files DIR NAME...: exactly these files, nothing else
  local listed
  listed=$(cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
  local wanted
  wanted=$(printf '%s\n' "${@:2}" | grep . | LC_ALL=C sort | tr '\n' ' ' || true)
  [[ $listed == "$wanted" ]] || fail "$1 holds '$listed', expected '$wanted'"
}

new_folders() {  # fresh cartes/ (the sources) and depart/ (where the program starts)
  rm -rf "$work/cartes" "$work/depart"
  mkdir -p "$work/cartes" "$work/depart"
  maps=$work/cartes
  start=$work/depart
  head -c 5000 /dev/urandom >"$maps/Nord.gif"  # two blocks, the last holding 904 bytes
  printf '0123456789' >"$maps/Sud.inf"       # one block
  sources=(Nord.gif Sud.inf)
}

# --- the sessions --------------------------------------------------------------------------------

begin "chooser, then OK packs beside the source"
new_folders
if start_program "$start"; then
  shot dialog
  expect_centred "$main_window" "512 384"  # on the 1024 x 768 screen
  xprop -id "$main_window" _NET_WM_ICON | grep -aq "Icon (32 x 32)" || fail "no 32 x 32 icon"
  xprop -id "$main_window" _NET_WM_ICON | grep -aq "Icon (16 x 16)" || fail "no 16 x 16 icon"
  # The desktop ties the window to its entry by the class (and the instance name).
  wm_class=$(xprop -id "$main_window" WM_CLASS)
  startup_class=$(sed -n 's/^StartupWMClass=//p' "$res_dir/tolvane-desktop.desktop")
  [[ $wm_class == 'WM_CLASS(STRING) = "tolvane-desktop", "tolvane-desktop"' &&
    $startup_class == tolvane-desktop ]] ||
    fail "the dialog's $wm_class, its desktop entry's StartupWMClass '$startup_class'"
  click_main "${browse_button[@]}"
  wait_window '^Ouvrir$' >/dev/null && shot chooser
  type_into_chooser "$maps/Nord.gif"
  focus "$main_window"
  shot dialog-with-path
  click_main "${ok_button[@]}"
  finish 0
fi
expect_files "$start"
expect_files "$maps" "${sources[@]}" Nord.gif.pdb
expect_image "$maps/Nord.gif.pdb" "$maps/Nord.gif" "hex:$(ascii_hex Nord.gif)"

begin "OK has the focus, Tab reaches the box, Enter presses OK"
new_folders
if start_program "$start"; then
  xdotool key Tab Tab
  xdotool type --delay 20 "$maps/Sud.inf"
  xdotool key Return
  finish 0
fi
# No chooser ran, so the working directory is still the one the program started in.
expect_files "$start" Sud.inf.pdb
expect_files "$maps" "${sources[@]}"
expect_image "$start/Sud.inf.pdb" "$maps/Sud.inf" "hex:$(ascii_hex Sud.inf)"

begin "cancelled chooser keeps the typed path"
new_folders
if start_program "$start"; then
  click_main "${path_box[@]}"
  xdotool type --delay 20 "$maps/Sud.inf"
  xdotool key Tab space  # from the box, Tab reaches "..."
  chooser=$(wait_window '^Ouvrir$') || fail "the file chooser did not open"
  focus "$chooser"
  xdotool key Escape
  wait_gone "$chooser" || fail "the chooser did not close"
  focus "$main_window"
  click_main "${ok_button[@]}"
  finish 0
fi
expect_files "$start" Sud.inf.pdb
expect_files "$maps" "${sources[@]}"

for way in "Annuler" "Escape" "close box"; do
  begin "$way writes nothing"
  new_folders
  if start_program "$start"; then
    click_main "${path_box[@]}"
    xdotool type --delay 20 "$maps/Nord.gif"
    case $way in
      Annuler) click_main "${cancel_button[@]}" ;;
      Escape) xdotool key Escape ;;
      *) "$close_window" "$main_window" ;;
    esac
    finish 0
  fi
  expect_files "$start"
  expect_files "$maps" "${sources[@]}"
done

begin "OK with an empty path writes nothing"
new_folders
if start_program "$start"; then
  xdotool key Return
  finish 0
fi
expect_files "$start"
expect_files "$maps" "${sources[@]}"

unopenable=("Sud.gif" ".")  # a missing file (there is only Sud.inf); a folder
if [[ $(id -u) != 0 ]]; then unopenable+=("illisible.gif"); fi  # root reads anything
for name in "${unopenable[@]}"; do
  begin "source $name cannot be packed: status 255"
  new_folders
  printf 'secret' >"$maps/illisible.gif"
  chmod 000 "$maps/illisible.gif"
  if start_program "$maps"; then
    click_main "${path_box[@]}"
    xdotool type --delay 20 "$maps/$name"
    xdotool key Return
    if [[ $name == . ]]; then expect_box failure Escape; else expect_box failure; fi
    finish 255
  fi
  expect_files "$maps" "${sources[@]}" illisible.gif
  chmod 600 "$maps/illisible.gif"
done

begin "a new name is accepted only once the user agrees"
new_folders
if start_program "$start"; then
  click_main "${browse_button[@]}"
  type_into_chooser "$maps/Ouest"
  prompt=$(wait_window '^Ouvrir$') || fail "no question about the new name"
  shot create-prompt
  focus "$prompt"
  xdotool key Escape  # "Non": back to the chooser
  type_into_chooser "$maps/Ouest"
  prompt=$(wait_window '^Ouvrir$') || fail "no question about the new name"
  focus "$prompt"
  xdotool key Return  # "Oui"
  wait_gone "$prompt" || fail "the question did not close"
  focus "$main_window"
  # The default extension was added; the file does not exist, so packing it fails.
  click_main "${ok_button[@]}"
  expect_box failure
  finish 255
fi
expect_files "$start"
expect_files "$maps" "${sources[@]}"

begin "About from the context menu and F1, path unchanged"
new_folders
if start_program "$start"; then
  click_main "${path_box[@]}"
  xdotool type --delay 20 "$maps/Sud.inf"
  click_main "${free_area[@]}" 3
  wait_until 5 menu_open || fail "no context menu"
  shot context-menu
  xdotool key Down Return  # the separator is skipped: the About entry
  about=$(wait_window '^A propos de TolvaneDesktop$') || fail "no About box from the menu"
  shot about
  expect_centred "$about" "$(centre_of "$main_window")"
  click_dlu "$about" 235 55 203 14  # its OK button
  wait_gone "$about" || fail "OK did not close the About box"
  for way in Escape Return "close box"; do
    focus "$main_window"
    xdotool key F1
    about=$(wait_window '^A propos de TolvaneDesktop$') || fail "no About box from F1"
    focus "$about"
    if [[ $way == "close box" ]]; then "$close_window" "$about"; else xdotool key "$way"; fi
    wait_gone "$about" || fail "$way did not close the About box"
  done
  focus "$main_window"
  click_main "${ok_button[@]}"
  finish 0
fi
expect_files "$start" Sud.inf.pdb
expect_image "$start/Sud.inf.pdb" "$maps/Sud.inf" "hex:$(ascii_hex Sud.inf)"

begin "accented name through the chooser"
new_folders
accented="Carte été.gif"
cp "$maps/Nord.gif" "$maps/$accented"
if start_program "$start"; then
  click_main "${browse_button[@]}"
  type_into_chooser "$maps/$accented"
  focus "$main_window"
  click_main "${ok_button[@]}"
  finish 0
fi
expect_files "$maps" "${sources[@]}" "$accented" "$accented.pdb"
# Palm OS names are Windows-1252: é is the byte 0xE9.
expect_image "$maps/$accented.pdb" "$maps/$accented" hex:436172746520e974e92e676966

# --- paths from outside: the command line, a drop ------------------------------------------------

file_uri() {  # file_uri PATH: as a file manager puts it in text/uri-list
  python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$1"
}

# The end of the box's text is in view: the box's right part shows the file's last characters.
# Checked on the pixels: a box scrolled to its start would show the start of the folder instead,
# so the two crops differ from a box showing the same path scrolled the other way.
box_shot() {  # box_shot FILE: the path box of the main window
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  import -window root -crop "$((182 * WIDTH / 320))x$((14 * HEIGHT / 57))+$((X + 17 * WIDTH / 320))+$((Y + 28 * HEIGHT / 57))" "$1"
}

long_folder=$work/cartes/tiles/bretagne/nord/finistere
long_name=bretagne_nord_tuile_001.gif  # within the 31 characters of a Name field

begin "TolvaneDesktop PATH, then Enter, packs beside PATH"
new_folders
mkdir -p "$long_folder"
cp "$maps/Nord.gif" "$long_folder/$long_name"
if start_program "$start" "$long_folder/$long_name"; then
  shot outside-path
  # The path typed in the box by hand shows its start, the one taken from outside its end.
  box_shot "$work/box-end.png"
  xdotool key Return  # OK has the focus
  finish 0
fi
expect_files "$start"
expect_files "$long_folder" "$long_name" "$long_name.pdb"
expect_image "$long_folder/$long_name.pdb" "$long_folder/$long_name" "hex:$(ascii_hex "$long_name")"

begin "the end of a long path taken from outside is in view"
new_folders
if start_program "$start"; then
  click_main "${path_box[@]}"
  xdotool type --delay 5 "$long_folder/$long_name"
  xdotool key Home
  focus "$main_window"
  box_shot "$work/box-start.png"
  xdotool key Escape
  finish 0
  if [[ -f $work/box-end.png && -f $work/box-start.png ]]; then
    # Same text, scrolled to either end: the pictures must differ, and the one from outside must
    # not be the one scrolled to the start.
    difference=$(compare -metric AE "$work/box-end.png" "$work/box-start.png" null: 2>&1 || true)
    [[ ${difference%% *} -gt 50 ]] || fail "the box shows the start of the path ($difference pixels differ)"
  fi
fi

begin "a relative PATH is taken from the folder the program starts in"
new_folders
if start_program "$start" ../cartes/Sud.inf; then
  xdotool key Return
  finish 0
fi
expect_files "$start"
expect_files "$maps" "${sources[@]}" Sud.inf.pdb

if command -v gio >/dev/null; then
  begin "Open with: the desktop entry opens the map, then Enter packs beside it"
  # As a file manager does it: the installed entry, its Exec line with %f, the program on PATH.
  new_folders
  mkdir -p "$work/bin"
  ln -sf "$program" "$work/bin/TolvaneDesktop"
  if (cd "$start" && PATH="$work/bin:$PATH" timeout 10 gio launch \
    "$res_dir/tolvane-desktop.desktop" "$maps/Nord.gif") >"$work/gio.log" 2>&1 &&
    main_window=$(wait_window '^TolvaneDesktop v1\.0$'); then
    focus "$main_window"
    xdotool key Return
    wait_gone "$main_window" || fail "the dialog did not close"
    wait_file "$maps/Nord.gif.pdb" 5 || fail "no image after the dialog closed"
  else
    fail "gio launch did not open the dialog: $(cat "$work/gio.log")"
  fi
  expect_files "$start"
  expect_files "$maps" "${sources[@]}" Nord.gif.pdb
  expect_image "$maps/Nord.gif.pdb" "$maps/Nord.gif" "hex:$(ascii_hex Nord.gif)"
fi

begin "TolvaneDesktop MISSING-PATH exits 255 after OK, writing nothing"
for missing in "$work/cartes/absente.gif" "$work/perdu/absente.gif"; do
  new_folders
  if start_program "$start" "$missing"; then
    xdotool key Return
    expect_box failure
    finish 255
  fi
  expect_files "$start"
  expect_files "$maps" "${sources[@]}"
done

begin "TolvaneDesktop PATH, then Escape, writes nothing"
new_folders
if start_program "$start" "$maps/Nord.gif"; then
  xdotool key Escape
  finish 0
fi
expect_files "$start"
expect_files "$maps" "${sources[@]}"

begin "two paths or an unknown option: an empty box"
for arguments in "$maps/Nord.gif $maps/Sud.inf" "--verbose"; do
  new_folders
  # shellcheck disable=SC2086 # split on purpose
  if start_program "$start" $arguments; then
    xdotool key Return  # OK with the empty box
    finish 0
  fi
  expect_files "$start"
  expect_files "$maps" "${sources[@]}"
done

begin "--help and --version print a text and exit 0 without a window"
for option in --help --version; do
  status=0
  output=$(DISPLAY= timeout 10 "$program" "$option") || status=$?
  [[ $status == 0 ]] || fail "$option: exit status $status"
  [[ $output == *TolvaneDesktop* ]] || fail "$option printed '$output'"
done

drop_on() {  # drop_on DLU_X DLU_Y PATH...: a real XDND drop on the main window at that point
  local WIDTH HEIGHT X Y SCREEN WINDOW uris=()
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  for path in "${@:3}"; do uris+=("$(file_uri "$path")"); done
  "$xdnd_drop" "$main_window" "$((X + $1 * WIDTH / 320))" "$((Y + $2 * HEIGHT / 57))" "${uris[@]}" ||
    fail "the drop was not taken"
}

for place in "path box" "free area"; do
  begin "a file dropped on the $place, then OK, packs beside it"
  new_folders
  accented="Carte été.gif"
  cp "$maps/Nord.gif" "$maps/$accented"
  if start_program "$start"; then
    click_main "${path_box[@]}"
    xdotool type --delay 5 "$start/tape.gif"  # replaced by the drop
    if [[ $place == "path box" ]]; then
      drop_on "${path_box[@]}" "$maps/$accented" "$maps/Sud.inf"  # the first of the two
    else
      drop_on "${free_area[@]}" "$maps/$accented"
    fi
    sleep 0.3
    shot "drop-$place"
    xdotool key Return  # OK has the focus now
    finish 0
  fi
  expect_files "$start"
  expect_files "$maps" "${sources[@]}" "$accented" "$accented.pdb"
  expect_image "$maps/$accented.pdb" "$maps/$accented" hex:436172746520e974e92e676966
done

begin "the map filter shows Été.GIF: typing its first letters selects it, Enter confirms"
rm -rf "$work/majuscules"
mkdir -p "$work/majuscules"
upper=$work/majuscules/Été.GIF
head -c 300 /dev/urandom >"$upper"
new_folders
if start_program "$work/majuscules"; then
  click_main "${browse_button[@]}"
  if chooser=$(wait_window '^Ouvrir$'); then
    focus "$chooser"
    sleep 0.5
    xdotool type --delay 80 "Ét"
    sleep 0.8
    shot filter-upper-case
    xdotool key Return
    wait_gone "$chooser" || fail "the chooser did not take Été.GIF"
  else
    fail "the file chooser did not open"
  fi
  focus "$main_window"
  xdotool key Return
  finish 0
fi
expect_files "$work/majuscules" Été.GIF Été.GIF.pdb

# --- what a failure or a clash says ------------------------------------------------------------

begin "a map in a read-only folder: the failure box, 255, nothing written"
if [[ $(id -u) == 0 ]] && command -v mount >/dev/null; then
  # Root writes through any permission bits: a read-only mount is what refuses it.
  new_folders
  readonly_dir=$work/lecture-seule
  mkdir -p "$readonly_dir"
  mount -t tmpfs -o size=1m tmpfs "$readonly_dir"
  on_exit "umount '$readonly_dir'"
  cp "$maps/Nord.gif" "$readonly_dir/"
  mount -o remount,ro "$readonly_dir"
  if start_program "$start" "$readonly_dir/Nord.gif"; then
    xdotool key Return
    expect_box failure
    finish 255
  fi
  expect_files "$readonly_dir" Nord.gif
  expect_files "$start"
  umount "$readonly_dir"
else
  skip_row "needs root, for a read-only mount"
fi

# Folders of 60 characters: five make a path of more than 257 characters, which packs; seventy make
# one beyond PATH_MAX (4096 on Linux), which cannot, and says so.
deep_path() {  # deep_path COUNT: creates COUNT nested folders under $work/profond, prints the last
  local part dir=$work/profond i
  part=$(printf 'dossier_%052d' 0)
  rm -rf "$work/profond"
  mkdir -p "$dir"
  # One step at a time from the folder before: mkdir and cp take no path beyond PATH_MAX.
  (
    cd "$dir"
    for ((i = 0; i < $1; i++)); do mkdir "$part" && cd "$part"; done
    cp "$maps/Nord.gif" .
  )
  for ((i = 0; i < $1; i++)); do dir+=/$part; done
  printf '%s' "$dir"
}

begin "a path of more than 257 characters packs"
new_folders
deep=$(deep_path 5)
((${#deep} + 9 > 257)) || fail "the path is only ${#deep} characters long"
if start_program "$start" "$deep/Nord.gif"; then
  xdotool key Return
  finish 0
fi
[[ -e $deep/Nord.gif.pdb ]] && expect_image "$deep/Nord.gif.pdb" "$maps/Nord.gif" "hex:$(ascii_hex Nord.gif)"
[[ -e $deep/Nord.gif.pdb ]] || fail "no image beside the map"
expect_files "$start"

begin "a path beyond the platform's limit: the failure box, 255, nothing written"
new_folders
deep=$(deep_path 70)
if start_program "$start" "$deep/Nord.gif"; then
  xdotool key Return
  expect_box failure
  finish 255
fi
(cd "$work/profond" && find . -name '*.pdb' | grep -q .) && fail "an image was written"
expect_files "$start"
rm -rf "$work/profond"

begin "the handheld name of another image of the folder: the information box, then 0"
# The two names share their first 31 characters, all a Name field holds.
new_folders
first=carte_bretagne_nord_finistere_tuile_0001.gif
second=carte_bretagne_nord_finistere_tuile_0002.gif
cp "$maps/Nord.gif" "$maps/$first"
cp "$maps/Sud.inf" "$maps/$second"
if start_program "$start" "$maps/$first"; then
  xdotool key Return  # the first of the two: no other image yet, so no box
  finish 0
fi
if start_program "$start" "$maps/$second"; then
  xdotool key Return
  expect_box clash
  finish 0
fi
expect_files "$maps" "${sources[@]}" "$first" "$second" "$first.pdb" "$second.pdb"
expect_image "$maps/$second.pdb" "$maps/$second" "hex:$(ascii_hex "${second:0:31}")"

begin "a name the handheld cannot show whole: the information box, then 0"
# Карта_Москва.gif: eleven letters with no Windows-1252 form.
new_folders
cyrillic=$'\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0_\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0.gif'
cp "$maps/Nord.gif" "$maps/$cyrillic"
if start_program "$start" "$maps/$cyrillic"; then
  xdotool key Return
  expect_box replaced-characters
  finish 0
fi
expect_files "$maps" "${sources[@]}" "$cyrillic" "$cyrillic.pdb"
expect_image "$maps/$cyrillic.pdb" "$maps/$cyrillic" "hex:$(ascii_hex "____________.gif")"

begin "an image given as the map: packed, then the information box, then 0"
new_folders
if start_program "$start" "$maps/Nord.gif"; then
  xdotool key Return  # a plain map: no box
  finish 0
fi
if start_program "$start" "$maps/Nord.gif.pdb"; then
  xdotool key Return
  expect_box image-of-an-image
  finish 0
fi
expect_files "$maps" "${sources[@]}" Nord.gif.pdb Nord.gif.pdb.pdb

# --- under a window manager -----------------------------------------------------------------------

# What the two windows ask of a window manager: move and close only (Motif hints: functions
# MOVE | CLOSE, no MINIMIZE or MAXIMIZE; decorations without their buttons) and a fixed size.
expect_fixed_frame() {  # expect_fixed_frame WINDOW NAME
  local hints functions decorations
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ' ')
  IFS=, read -r _ functions decorations _ <<<"$hints"
  ((functions & 0x04 && functions & 0x20)) || fail "$2: cannot be moved or closed ($hints)"
  ((!(functions & 0x19) && !(decorations & 0x61))) ||
    fail "$2 asks for resizing, minimising or maximising ($hints)"
  local normal
  normal=$(xprop -id "$1" WM_NORMAL_HINTS)
  local min max
  min=$(sed -n 's/.*minimum size: //p' <<<"$normal")
  max=$(sed -n 's/.*maximum size: //p' <<<"$normal")
  [[ -n $min && $min == "$max" ]] || fail "$2 can be resized (minimum $min, maximum $max)"
  # The window manager offers no maximising of a window of fixed size.
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "$2 can be maximised"
  return 0
}

if command -v openbox >/dev/null; then
  begin "under openbox: no resizing, minimise or maximise asked for"
  start_openbox "$work/openbox.log" || fail "openbox did not start"
  new_folders
  if start_program "$start"; then
    # Managed: openbox has framed it and said what it allows.
    wait_until 5 eval 'xprop -id "$main_window" _NET_WM_ALLOWED_ACTIONS | grep -q ACTION' ||
      fail "openbox did not manage the dialog"
    shot openbox-dialog
    expect_fixed_frame "$main_window" "the dialog"
    xdotool key F1
    if about=$(wait_window '^A propos de TolvaneDesktop$'); then
      wait_until 5 eval 'xprop -id "$about" _NET_WM_ALLOWED_ACTIONS | grep -q ACTION' ||
        fail "openbox did not manage the About box"
      shot openbox-about
      expect_fixed_frame "$about" "the About box"
      focus "$about"
      xdotool key Escape
      wait_gone "$about" || fail "Escape did not close the About box"
    else
      fail "no About box from F1"
    fi
    focus "$main_window"
    xdotool key Escape
    finish 0
  fi
  stop_openbox
fi

report e2e_linux.sh
