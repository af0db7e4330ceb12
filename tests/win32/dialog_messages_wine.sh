#!/usr/bin/env bash
# The 64-bit TolvaneDesktop.exe under Wine on a private Xvfb display, with names beyond any 8-bit
# code page given on its command line: it packs `Łódź_карта.gif`, its failure box names such a
# file in French and ends the program with 255 once Escape dismisses it, and its clash box says
# which image has the same handheld name, then the program ends with 0 once Enter dismisses it;
# -h and -V print what --help and --version print.
#
#   dialog_messages_wine.sh PROGRAM.exe DIALOG_PROBE.exe CHECK_IMAGE.py
#
# TOLVANE_WINEPREFIX may name the Wine prefix (default: a new one of its own). Its Wine server
# must not be running from programs started without a display.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run.sh
program=$(realpath "$1")
probe_exe=$(realpath "$2")
check_image=$(realpath "$3")
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "dialog_messages_wine.sh: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
own_prefix=
if [[ -z ${TOLVANE_WINEPREFIX:-} ]]; then
  own_prefix=$(mktemp -d -t tolvane-wine.XXXXXX)
  export TOLVANE_WINEPREFIX=$own_prefix/prefix
fi
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  if [[ -n $own_prefix ]]; then
    WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k 2>/dev/null || true
    rm -rf "$own_prefix"
  fi
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"
export PYTHONUTF8=1
start_xvfb "$work"

failures=0
scenario=
fail() {
  echo "FAIL [$scenario]: $*"
  failures=$((failures + 1))
}

probe() { "$wine_run" "$probe_exe" "$@" | tr -d '\r'; }
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }
x_window() {  # x_window TITLE_REGEX: the X window Wine made for that top-level window
  timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .
}

start_program() {  # start_program WORKING_DIRECTORY ARGUMENT...; then Enter presses OK
  (cd "$1" && exec timeout 60 "$wine_run" "$program" "${@:2}") >"$work/app.log" 2>&1 &
  app_pid=$!
  probe wait 'TolvaneDesktop v1.0' 30 >/dev/null || { fail "the dialog did not open"; return 1; }
  local window
  window=$(x_window '^TolvaneDesktop v1\.0$') || { fail "no X window for the dialog"; return 1; }
  focus "$window"
}

finish_program() {  # finish_program EXPECTED_STATUS
  local status=0
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "the program did not end"
    kill "$app_pid" 2>/dev/null || true
  fi
  wait "$app_pid" || status=$?
  app_pid=
  [[ $status == "$1" ]] || fail "exit status $status, expected $1"
}

# The message box's text, once it is up; then KEY dismisses it.
expect_message() {  # expect_message TEXT KEY
  probe wait TolvaneDesktop 20 >/dev/null || { fail "no message box"; return 1; }
  local text window
  text=$(probe message) || fail "the message box is not the one expected"
  [[ $text == "$1" ]] || fail "the message box says '$text', expected '$1'"
  window=$(x_window '^TolvaneDesktop$') || { fail "no X window for the message box"; return 1; }
  focus "$window"
  xdotool key "$2"
  probe gone TolvaneDesktop 10 >/dev/null || fail "$2 did not dismiss the message box"
}

files_in() { (cd "$1" && ls -A | LC_ALL=C sort | tr '\n' ' '); }

# The Name field of a name: each character with no Windows-1252 form is '_', and 31 are kept.
name_field() {
  python3 -c 'import sys; n = sys.argv[1]
print("".join(c if c.encode("cp1252", "ignore") else "_" for c in n)[:31])' "$1"
}

scenario="the Name field of a name"
map='Łódź_карта.gif'
map_name_field=$(name_field "$map")
[[ $map_name_field == '_ód_______.gif' ]] || fail "name_field gives '$map_name_field'"

scenario="$map given on the command line, then Enter, packs it beside itself"
echo "--- $scenario"
maps=$work/mapy
mkdir -p "$maps" "$work/start"
head -c 5000 /dev/urandom >"$maps/$map"
if start_program "$work/start" "$maps/$map"; then
  text=$(probe text)
  [[ $text == "$(windows_path "$maps/$map")" ]] || fail "the box shows '$text'"
  xdotool key Return
  finish_program 0
  python3 "$check_image" "$maps/$map.pdb" "$maps/$map" "$map_name_field" || fail "the image of $map"
  [[ $(files_in "$work/start") == "" ]] || fail "written where it started: $(files_in "$work/start")"
fi

scenario="a missing file: the failure box names it, Escape, exit 255, nothing written"
echo "--- $scenario"
before=$(files_in "$maps")
if start_program "$work/start" "$maps/Łódź_brak.gif"; then
  xdotool key Return
  expect_message "Impossible de transformer « Łódź_brak.gif » : le fichier n'existe pas." Escape
  finish_program 255
  [[ $(files_in "$maps") == "$before" ]] || fail "the folder now holds $(files_in "$maps")"
fi

scenario="a clash of handheld names: the information box names the other image, Enter, exit 0"
echo "--- $scenario"
# The same first 31 characters, each one byte in Windows-1252.
first='Łódź_карта_województwo_łódzkie_001.gif'
second='Łódź_карта_województwo_łódzkie_002.gif'
clash_name_field=$(name_field "$second")
head -c 3000 /dev/urandom >"$maps/$first"
head -c 3000 /dev/urandom >"$maps/$second"
# The image already there, by hand: its Name field is all the dialog reads of it.
python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode("cp1252").ljust(80, b"\0"))' \
  "$clash_name_field" >"$maps/$first.pdb"
if start_program "$work/start" "$maps/$second"; then
  xdotool key Return
  expect_message "L'image « $second.pdb » est écrite, mais son nom sur l'ordinateur de poche, « $clash_name_field », est aussi celui de « $first.pdb », déjà dans ce dossier. L'ordinateur de poche ne garde qu'une base par nom : en les installant, l'une remplacera l'autre." Return
  finish_program 0
  python3 "$check_image" "$maps/$second.pdb" "$maps/$second" "$clash_name_field" ||
    fail "the image of $second"
fi

scenario="-h and -V print what --help and --version print, with no window"
echo "--- $scenario"
for pair in '-h --help' '-V --version'; do
  set -- $pair
  short=$(timeout 30 "$wine_run" "$program" "$1" | tr -d '\r') || fail "$1: exit status $?"
  long=$(timeout 30 "$wine_run" "$program" "$2" | tr -d '\r') || fail "$2: exit status $?"
  [[ -n $short && $short == "$long" ]] || fail "$1 printed '$short', $2 '$long'"
done

if ((failures)); then
  echo "dialog_messages_wine.sh: $failures check(s) failed"
  exit 1
fi
echo "dialog_messages_wine.sh: all checks passed"
