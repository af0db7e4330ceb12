#!/usr/bin/env bash
# Drives the real 64-bit TolvaneDesktop.exe under Wine on a private Xvfb display, with real key
# presses and mouse clicks: "...", the Wine open-file chooser, OK, Annuler, Enter, the system menu
# and its About box, the failure and clash boxes and what they say, names beyond any 8-bit code
# page; then checks the images written (or not) and the exit statuses.
#
#   e2e_wine.sh PROGRAM.exe DIALOG_PROBE.exe XDND_DROP [SCREENSHOT_DIR]
#
# XDND_DROP (tests/app/xdnd_drop.c, a Linux program) drops files on the dialog's X window as a
# Linux file manager does; Wine hands them to the program as WM_DROPFILES, the message Explorer
# sends. A WM_DROPFILES posted from another Windows process would carry a memory handle of that
# process, which the dialog cannot read.
#
# DIALOG_PROBE.exe (dialog_probe.cpp) reads the dialog from outside: template layout, path box,
# where to click. TOLVANE_WINEPREFIX may name the Wine prefix (default: a new one of its own); a
# Wine server left running there by programs started without a display is stopped first, as Wine
# would then give the dialog no display either. Screenshots replace those of an earlier run in
# SCREENSHOT_DIR. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run.sh
program=$(realpath "$1")
probe_exe=$(realpath "$2")
xdnd_drop=$(realpath "$3")
shots=${4:-}
# shellcheck source=tests/lib/desktop.sh
source "$here/../lib/desktop.sh"
need wine Xvfb xdotool xprop import convert python3

desk_work
if [[ -z ${TOLVANE_WINEPREFIX:-} ]]; then
  own_prefix=$(mktemp -d -t tolvane-wine.XXXXXX)
  export TOLVANE_WINEPREFIX=$own_prefix/prefix
  on_exit "rm -rf '$own_prefix'"
  on_exit 'WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k'
else
  WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k 2>/dev/null || true
fi
[[ -n $shots ]] && rm -rf "$shots"
start_xvfb "$work"
# English chooser ("Open"). UTF-8, as users' systems have it: Wine reads the Linux names and
# the command line in the locale's encoding, so that under the C locale no Windows program could
# see a name beyond ASCII.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export PYTHONUTF8=1  # the image checker takes names beyond ASCII

# --- driving the program ------------------------------------------------------------------------

probe() { "$wine_run" "$probe_exe" "$@" | tr -d '\r'; }
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

program_command=(timeout 60 "$wine_run" "$program")
dialog_opened() {
  if ! probe wait 'TolvaneDesktop v1.0' 30 >/dev/null; then
    # Whether the program ended, and what it said, tells a start that failed from a hang.
    local state="is still running" status=0
    if process_ended "$app_pid"; then
      wait "$app_pid" || status=$?
      app_pid=
      state="ended with status $status"
    fi
    fail "the dialog did not open; the program $state, its output: [$(tr -d '\r' <"$work/app.log")]"
    return 1
  fi
  main_window=$(x_window '^TolvaneDesktop v1\.0$') || { fail "no X window for the dialog"; return 1; }
  focus "$main_window"
}


x_window() { x_wait_window "$1"; }  # the X window Wine made for that top-level window
focus() { x_focus "$1"; }

click_control() {  # click_control ID: a real mouse click in the middle of a dialog control
  local x y
  read -r x y < <(probe point "$1")
  xdotool mousemove "$x" "$y" click 1
}

wine_shot() {  # wine_shot NAME: after Wine has painted what the last step changed
  [[ -z $shots ]] && return 0
  sleep 0.3
  shot "$1"
}

# Opens the chooser with "...", types NAME into its file-name box and confirms with Enter.
choose_file() {  # choose_file TYPED_NAME...  (each one confirmed with Enter, e.g. folder, file)
  click_control 1001
  probe wait Open 15 >/dev/null || { fail "the chooser did not open"; return 1; }
  local chooser
  chooser=$(x_window '^Open$') || { fail "no X window for the chooser"; return 1; }
  focus "$chooser"
  sleep 1  # the chooser fills its list, then takes typing
  probe check-chooser | sed 's/^/  /' || fail "the chooser is not the one asked for"
  wine_shot "${scenario}-chooser"
  local typed count=0
  for typed in "$@"; do
    # The chooser takes the next name once it has shown the folder the last one opened.
    ((count++)) && sleep 0.5
    xdotool type --delay 15 "$typed"
    xdotool key Return
  done
  probe gone Open 10 >/dev/null || fail "the chooser did not close"
  focus "$main_window"
}

# Opens the chooser with "...", goes into FOLDER, and picks the one file there from the list, as
# a user clicking through would (no typing of the name).
pick_only_file() {  # pick_only_file FOLDER
  click_control 1001
  probe wait Open 15 >/dev/null || { fail "the chooser did not open"; return 0; }
  focus "$(x_window '^Open$')"
  sleep 1  # the chooser fills its list, then takes typing
  xdotool type --delay 15 "$(windows_path "$1")"
  xdotool key Return
  sleep 1  # the folder's list
  xdotool key shift+Tab Home Return  # from the name box back to the list, its first file, open
  probe gone Open 10 >/dev/null || fail "the chooser did not close"
  focus "$main_window"
}

expect_text() {  # expect_text TEXT: the path box shows TEXT
  local text
  text=$(probe text)
  [[ $text == "$1" ]] || fail "the box shows '$text', expected '$1'"
}

expect_shown() {  # expect_shown: OK has the focus and the box shows the end of a long path
  local focus first
  read -r focus first < <(probe shown)
  [[ $focus == 1 ]] || fail "control $focus has the focus, not OK"
  [[ $first -gt 0 ]] || fail "the box shows the start of the path"
}

# The no-break space (U+00A0, in UTF-8) of the boxes' French texts: inside « » and before a colon.
nbsp=$'\xc2\xa0'

# A packing failure: Wine's MessageBoxW (#32770) titled "TolvaneDesktop", one OK that Enter
# presses; the program ends only once it is dismissed. An information box looks the same.
box_seconds=15
box_shown() { probe wait TolvaneDesktop 1 >/dev/null 2>&1; }
box_dismiss() {  # box_dismiss WHAT [TEXT [KEY]]: the box says TEXT; KEY dismisses it (Return)
  local key=${3:-Return} text
  wine_shot "${scenario}-box"
  # A system message box, owned by the dialog and disabling it, with one button, OK.
  probe message >"$work/message.txt" || fail "the $1 box: $(cat "$work/message.txt")"
  text=$(cat "$work/message.txt")
  [[ -z ${2:-} || $text == "$2" ]] || fail "the $1 box says '$text', expected '$2'"
  focus "$(x_window '^TolvaneDesktop$')"
  xdotool key "$key"
  probe gone TolvaneDesktop 10 >/dev/null || fail "$key did not close the $1 box"
}

files_in() { (cd "$1" && ls -A | LC_ALL=C sort | tr '\n' ' '); }

# The Name field of a name: each character with no Windows-1252 form is '_', and 31 are kept.
name_field() {
  python3 -c 'import sys; n = sys.argv[1]
print("".join(c if c.encode("cp1252", "ignore") else "_" for c in n)[:31])' "$1"
}

clear_images() { find "$work" -name '*.pdb' -delete; }

make_source() {  # make_source PATH SIZE: deterministic, not all one byte
  python3 -c 'import sys; n = int(sys.argv[2]); open(sys.argv[1], "wb").write(bytes((i * 7 + i // 256) % 256 for i in range(n)))' "$1" "$2"
}

check_image() {  # check_image IMAGE SOURCE STORED_NAME: dated within this run
  expect_image "$1" "$2" "$3" "$started" "$(date +%s)"
}

# The window's icon as Wine hands it to X: our 32 x 32 picture, pixel for pixel.
check_window_icon() {
  local icon_png=$here/../../res/TolvaneDesktop.png
  convert "$icon_png" rgba:"$work/icon.rgba"
  xprop -notype -id "$main_window" 32c _NET_WM_ICON >"$work/icon.xprop" || true
  python3 - "$work/icon.rgba" "$work/icon.xprop" <<'EOF' || fail "the window icon is not the application icon"
import sys
rgba = open(sys.argv[1], "rb").read()
values = [int(v) for v in open(sys.argv[2]).read().split("=", 1)[1].replace(",", " ").split()]
want = []
for i in range(0, len(rgba), 4):
    r, g, b, a = rgba[i:i + 4]
    want.append((a << 24 | r << 16 | g << 8 | b) if a else 0)
icons = []
while len(values) >= 2:
    w, h = values[0], values[1]
    icons.append((w, h, values[2:2 + w * h]))
    values = values[2 + w * h:]
sys.exit(0 if any(w == 32 and h == 32 and px == want for w, h, px in icons) else 1)
EOF
}

started=$(date +%s)
mkdir -p "$work/start" "$work/cartes" "$work/atlas"
start_dir=$work/start

# --- the sessions ----------------------------------------------------------------------------------

begin "browse-then-ok"
# Picked through the chooser with another spelling: the image takes the directory's own.
make_source "$work/cartes/Nord.gif" 5000
if start_program "$start_dir"; then
  probe check-main | sed 's/^/  /' || fail "the dialog does not match template 102"
  check_window_icon
  wine_shot "${scenario}-dialog"
  choose_file "$(windows_path "$work/cartes/NORD.GIF")"
  text=$(probe text)
  shopt -s nocasematch
  [[ $text == "$(windows_path "$work/cartes/Nord.gif")" ]] || fail "the box shows '$text'"
  shopt -u nocasematch
  wine_shot "${scenario}-chosen"
  click_control 1
  finish 0
fi
expect_images "$work/cartes/Nord.gif.pdb"
[[ -f $work/cartes/Nord.gif.pdb ]] && check_image "$work/cartes/Nord.gif.pdb" "$work/cartes/Nord.gif" Nord.gif
clear_images

begin "long-name-through-the-folder"
# Browsing into the folder first, as a user clicking through would; the name typed without its
# extension gets the default one; a name past 63 characters comes back whole. 4096 bytes: one
# full block and an empty last one.
long_name="Carte topographique du massif nord, feuille 12, edition de printemps 2026.gif"
make_source "$work/atlas/$long_name" 4096
if start_program "$start_dir"; then
  choose_file "$(windows_path "$work/atlas")" "${long_name%.gif}"
  expect_text "$(windows_path "$work/atlas/$long_name")"
  expect_shown
  xdotool key Return  # OK has the focus, not "..."
  finish 0
fi
expect_images "$work/atlas/$long_name.pdb"
[[ -f $work/atlas/$long_name.pdb ]] && check_image "$work/atlas/$long_name.pdb" "$work/atlas/$long_name" "$long_name"
clear_images

begin "about-box-and-cancelled-chooser"
typed=$(windows_path "$work/ailleurs/rien.gif")
if start_program "$start_dir"; then
  click_control 1000
  xdotool type --delay 15 "$typed"
  # The chooser cancelled: the box keeps what it showed.
  click_control 1001
  if probe wait Open 15 >/dev/null; then
    focus "$(x_window '^Open$')"
    xdotool key Escape
    probe gone Open 10 >/dev/null || fail "the chooser did not close"
  else
    fail "the chooser did not open"
  fi
  focus "$main_window"
  expect_text "$typed"
  # The system menu (Alt+Space) ends with the About entry: Up from the top reaches it.
  xdotool key alt+space
  sleep 0.5
  wine_shot "${scenario}-system-menu"
  xdotool key Up Return
  if probe wait 'A propos de TolvaneDesktop' 10 >/dev/null; then
    probe check-about | sed 's/^/  /' || fail "the About box does not match template 100"
    wine_shot "${scenario}-about"
    focus "$(x_window '^A propos de TolvaneDesktop$')"
    xdotool key Escape
    probe gone 'A propos de TolvaneDesktop' 10 >/dev/null || fail "Escape did not close the About box"
  else
    fail "the system menu's last entry did not open the About box"
  fi
  focus "$main_window"
  expect_text "$typed"
  # A command id with low bits set is still the About command; OK closes the box.
  probe syscommand 0x0013
  if probe wait 'A propos de TolvaneDesktop' 10 >/dev/null; then
    focus "$(x_window '^A propos de TolvaneDesktop$')"
    xdotool key Return
    probe gone 'A propos de TolvaneDesktop' 10 >/dev/null || fail "OK did not close the About box"
  else
    fail "system command 0x0013 did not open the About box"
  fi
  focus "$main_window"
  expect_text "$typed"
  # Any other system command goes to the system: SC_CLOSE closes the dialog as Cancel does.
  probe syscommand 0xF060
  finish 0
fi
expect_images
clear_images

begin "cancel-writes-nothing"
cp "$work/cartes/Nord.gif" "$start_dir/Nord.gif"
if start_program "$start_dir"; then
  click_control 1000
  xdotool type --delay 15 "$(windows_path "$start_dir/Nord.gif")"
  click_control 2
  finish 0
fi
expect_images
clear_images
rm -f "$start_dir/Nord.gif"

begin "empty-path-ok-writes-nothing"
if start_program "$start_dir"; then
  xdotool key Return  # the focus starts on OK
  finish 0
fi
expect_images
clear_images

begin "missing-source-says-so-and-exits-255"
if start_program "$start_dir"; then
  click_control 1000
  xdotool type --delay 15 "$(windows_path "$work/cartes/Sud.gif")"
  xdotool key Return  # Enter in the box presses the default button, OK
  expect_box failure
  finish 255
fi
expect_images

clear_images

# --- paths from outside: the command line, a drop ------------------------------------------------

long_folder=$work/atlas/bretagne/nord/finistere/tuiles
mkdir -p "$long_folder"
make_source "$long_folder/Nord.gif" 5000
make_source "$work/cartes/Sud.inf" 10

begin "command-line-path-then-enter"
if start_program "$start_dir" "$(windows_path "$long_folder/Nord.gif")"; then
  expect_text "$(windows_path "$long_folder/Nord.gif")"
  expect_shown
  wine_shot "${scenario}-dialog"
  xdotool key Return
  finish 0
fi
expect_images "$long_folder/Nord.gif.pdb"
[[ -f $long_folder/Nord.gif.pdb ]] && check_image "$long_folder/Nord.gif.pdb" "$long_folder/Nord.gif" Nord.gif
clear_images

begin "relative-command-line-path"
if start_program "$start_dir" '..\cartes\Sud.inf'; then
  expect_text "$(windows_path "$work/cartes/Sud.inf")"
  xdotool key Return
  finish 0
fi
expect_images "$work/cartes/Sud.inf.pdb"
clear_images

begin "missing-command-line-path-exits-255"
# The box names the file, also one beyond any 8-bit code page; Escape dismisses it as OK does.
# Each row: the path, the key that dismisses the box, what the box says ('' for unchecked).
missing_rows=(
  "$work/cartes/absent.gif|Return|"
  "$work/perdu/absent.gif|Return|"
  "$work/cartes/Łódź_brak.gif|Escape|Impossible de transformer «${nbsp}Łódź_brak.gif${nbsp}»${nbsp}: le fichier n'existe pas."
  "$work/cartes/tuiles|Return|Impossible de transformer «${nbsp}tuiles${nbsp}»${nbsp}: c'est un dossier, pas un fichier."
)
mkdir -p "$work/cartes/tuiles"  # a folder given as the file
for row in "${missing_rows[@]}"; do
  IFS='|' read -r missing key text <<<"$row"
  before=$(files_in "$work/cartes")
  if start_program "$start_dir" "$(windows_path "$missing")"; then
    xdotool key Return
    expect_box failure "$text" "$key"
    finish 255
  fi
  expect_images
  [[ $(files_in "$work/cartes") == "$before" ]] || fail "the folder now holds $(files_in "$work/cartes")"
done
rmdir "$work/cartes/tuiles"

begin "command-line-path-then-escape"
if start_program "$start_dir" "$(windows_path "$work/cartes/Sud.inf")"; then
  xdotool key Escape
  finish 0
fi
expect_images

begin "two-paths-give-an-empty-box"
if start_program "$start_dir" "$(windows_path "$work/cartes/Sud.inf")" "$(windows_path "$long_folder/Nord.gif")"; then
  expect_text ""
  xdotool key Return
  finish 0
fi
expect_images

begin "help-and-version-without-a-window"
for pair in '--help -h' '--version -V'; do
  read -r option short <<<"$pair"
  status=0
  output=$("$wine_run" "$program" "$option" | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$option: exit status $status"
  [[ $output == *TolvaneDesktop* ]] || fail "$option printed '$output'"
  status=0
  short_output=$("$wine_run" "$program" "$short" | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$short: exit status $status"
  [[ $short_output == "$output" ]] || fail "$short printed '$short_output', $option '$output'"
done

begin "read-only-folder-says-so-and-exits-255"
if [[ $(id -u) == 0 ]]; then
  # Root writes through any permission bits: a read-only mount is what refuses it.
  readonly_dir=$work/lecture-seule
  mkdir -p "$readonly_dir"
  mount -t tmpfs -o size=1m tmpfs "$readonly_dir"
  on_exit "umount '$readonly_dir'"
  make_source "$readonly_dir/Nord.gif" 5000
  mount -o remount,ro "$readonly_dir"
  if start_program "$start_dir" "$(windows_path "$readonly_dir/Nord.gif")"; then
    xdotool key Return
    expect_box failure
    finish 255
  fi
  expect_images
  umount "$readonly_dir"
else
  skip_row "needs root, for a read-only mount"
fi

begin "handheld-name-clash-is-said-after-packing"
# The two names share their first 31 characters, all a Name field holds.
first=carte_bretagne_nord_finistere_tuile_0001.gif
second=carte_bretagne_nord_finistere_tuile_0002.gif
make_source "$work/cartes/$first" 300
make_source "$work/cartes/$second" 400
if start_program "$start_dir" "$(windows_path "$work/cartes/$first")"; then
  xdotool key Return  # no other image yet: no box
  finish 0
fi
if start_program "$start_dir" "$(windows_path "$work/cartes/$second")"; then
  xdotool key Return
  expect_box clash
  finish 0
fi
expect_images "$work/cartes/$first.pdb" "$work/cartes/$second.pdb"
[[ -f $work/cartes/$second.pdb ]] && check_image "$work/cartes/$second.pdb" "$work/cartes/$second" "$second"
clear_images
rm -f "$work/cartes/$first" "$work/cartes/$second"

begin "path-beyond-wine-limit-says-so-and-exits-255"
# More than MAX_PATH (260): the program's manifest asks Windows for long paths, but Wine 8 refuses
# them in its file functions, so here it is a path beyond the platform's limit.
deep=$work/profond
for _ in 1 2 3 4 5; do deep+=/$(printf 'dossier_%052d' 0); done
mkdir -p "$deep"
make_source "$deep/Nord.gif" 5000
if start_program "$start_dir" "$(windows_path "$deep/Nord.gif")"; then
  xdotool key Return
  expect_box failure
  finish 255
fi
expect_images
rm -rf "$work/profond"

# Polish and Cyrillic letters: beyond Windows-1252, so only the wide API passes the name whole.
# In the Name field each letter without a Windows-1252 form becomes '_' (ó has one).
unicode_name=Łódź_карта.gif
unicode_stored=_ód_______.gif
[[ $(name_field "$unicode_name") == "$unicode_stored" ]] || fail "name_field gives '$(name_field "$unicode_name")'"
mkdir -p "$work/polska"
make_source "$work/polska/$unicode_name" 5000
expect_unicode_image() {  # its image, whole, and nothing else beside it
  expect_images "$work/polska/$unicode_name.pdb"
  if [[ -f $work/polska/$unicode_name.pdb ]]; then
    check_image "$work/polska/$unicode_name.pdb" "$work/polska/$unicode_name" "$unicode_stored"
  fi
}
# What the box after packing says of a name that lost characters: the handheld name it shows.
replaced_text() {  # replaced_text FILE_NAME NAME_FIELD
  printf '%s' "L'image «${nbsp}$1.pdb${nbsp}» est écrite, mais l'ordinateur de poche ne sait pas afficher tous les caractères de son nom${nbsp}: il la montrera sous le nom «${nbsp}$2${nbsp}», où «${nbsp}_${nbsp}» tient la place de chacun d'eux."
}
begin "unicode-name-picked-with-the-chooser"
if start_program "$start_dir"; then
  pick_only_file "$work/polska"
  expect_text "$(windows_path "$work/polska/$unicode_name")"
  xdotool key Return
  expect_box replaced-characters "$(replaced_text "$unicode_name" "$unicode_stored")"
  finish 0
fi
expect_unicode_image
clear_images

begin "unicode-name-on-the-command-line"
if start_program "$start_dir" "$(windows_path "$work/polska/$unicode_name")"; then
  expect_text "$(windows_path "$work/polska/$unicode_name")"
  xdotool key Return
  expect_box replaced-characters "$(replaced_text "$unicode_name" "$unicode_stored")" Escape
  finish 0
fi
expect_unicode_image
[[ -z $(files_in "$start_dir") ]] || fail "written where it started: $(files_in "$start_dir")"
clear_images

begin "unicode-clash-box-names-the-other-image"
# The same first 31 characters, each one byte in Windows-1252. The image already there is made
# by hand: its Name field is all the dialog reads of it.
first='Łódź_карта_województwo_łódzkie_001.gif'
second='Łódź_карта_województwo_łódzkie_002.gif'
clash_name_field=$(name_field "$second")
make_source "$work/polska/$first" 3000
make_source "$work/polska/$second" 3000
python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode("cp1252").ljust(80, b"\0"))' \
  "$clash_name_field" >"$work/polska/$first.pdb"
if start_program "$start_dir" "$(windows_path "$work/polska/$second")"; then
  xdotool key Return
  # As tolvane pack warns: first of the letters lost, then of the clash.
  expect_box replaced-characters "$(replaced_text "$second" "$clash_name_field")"
  expect_box clash "L'image «${nbsp}$second.pdb${nbsp}» est écrite, mais son nom sur l'ordinateur de poche, «${nbsp}$clash_name_field${nbsp}», est aussi celui de «${nbsp}$first.pdb${nbsp}», déjà dans ce dossier. L'ordinateur de poche ne garde qu'une base par nom${nbsp}: en les installant, l'une remplacera l'autre."
  finish 0
fi
expect_images "$work/polska/$first.pdb" "$work/polska/$second.pdb"
[[ -f $work/polska/$second.pdb ]] &&
  check_image "$work/polska/$second.pdb" "$work/polska/$second" "$clash_name_field"
clear_images
rm -f "$work/polska/$first" "$work/polska/$second"

begin "image-of-an-image-is-said-after-packing"
make_source "$work/cartes/Carte.gif" 3000
if start_program "$start_dir" "$(windows_path "$work/cartes/Carte.gif")"; then
  xdotool key Return  # a plain map: no box
  finish 0
fi
if start_program "$start_dir" "$(windows_path "$work/cartes/Carte.gif.pdb")"; then
  xdotool key Return
  expect_box image-of-an-image "L'image «${nbsp}Carte.gif.pdb.pdb${nbsp}» est écrite, mais «${nbsp}Carte.gif.pdb${nbsp}» était déjà une image pour l'ordinateur de poche${nbsp}: la nouvelle enveloppe une image dans une autre, que l'application de l'ordinateur de poche ne lira pas. C'est «${nbsp}Carte.gif.pdb${nbsp}» qu'il faut installer."
  finish 0
fi
expect_images "$work/cartes/Carte.gif.pdb" "$work/cartes/Carte.gif.pdb.pdb"
clear_images
rm -f "$work/cartes/Carte.gif"

begin "drop-then-ok"
if start_program "$start_dir"; then
  click_control 1000
  xdotool type --delay 15 "$(windows_path "$start_dir/tape.gif")"  # replaced by the drop
  read -r x y < <(probe point 1000)
  # Of the two files, the first is taken.
  "$xdnd_drop" "$main_window" "$x" "$y" "file://$long_folder/Nord.gif" "file://$work/cartes/Sud.inf" ||
    fail "the drop was not taken"
  wait_until 5 eval '[[ $(probe text) == "$(windows_path "$long_folder/Nord.gif")" ]]' || true
  expect_text "$(windows_path "$long_folder/Nord.gif")"
  expect_shown
  wine_shot "${scenario}-dropped"
  click_control 1
  finish 0
fi
expect_images "$long_folder/Nord.gif.pdb"
[[ -f $long_folder/Nord.gif.pdb ]] && check_image "$long_folder/Nord.gif.pdb" "$long_folder/Nord.gif" Nord.gif
clear_images

echo
report e2e_wine.sh
