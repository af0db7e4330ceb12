#!/usr/bin/env bash
# A source rewritten in place at the same size while tolvane.exe reads it is refused, with
# nothing written: its size says nothing, only its last-write and change times, compared after
# the last read. While a large file is packed (or its image unpacked), once bytes are going into
# the hidden file, the process is stopped, the source rewritten from Linux as `cp B.bin big.gif`
# does (emptied, then written to the same size) or as `dd conv=notrunc` does (written over), and
# the process let go on. Afterwards it has exited 1 with the reason, the image it was to replace
# is as it was, and nothing hidden is left.
#
#   tests/win32/source_change_wine.sh TOLVANE_EXE HIDDEN_FILE_PROBE_EXE
#
# Runs in TOLVANE_WINEPREFIX (see scripts/wine-run.sh). Exits non-zero when a check fails, 77
# (skipped) without Wine.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib/desktop.sh
source "$top/tests/lib/desktop.sh"
need wine truncate dd
exe=$(realpath "$1")
probe=$(realpath "$2")
desk_work

run() { "$top/scripts/wine-run.sh" "$@"; }
begin "a source rewritten at the same size while tolvane.exe reads it"

run reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1

rewrite() {  # rewrite HOW FILE WITH: as cp WITH FILE, or dd conv=notrunc, does
  case $1 in
    cp) cp "$3" "$2" ;;
    dd) printf 'written over' | dd of="$2" bs=1 seek=150000000 conv=notrunc status=none ;;
  esac
}

hidden_in() { local found=("$work"/out/.tolvane-*.tmp); [ -s "${found[0]}" ]; }

# case_of HOW SOURCE WITH MESSAGE ARGUMENT...: tolvane.exe ARGUMENT... -C out SOURCE, caught once
# bytes go into the hidden file in out, SOURCE rewritten, then let go on.
case_of() {
  local how=$1 source=$2 with=$3 message=$4
  shift 4
  local what="$1, rewritten as $how does"
  (cd "$work" && exec "$top/scripts/wine-run.sh" "$exe" "$@" -C out "$source" \
    >"$work/out.txt" 2>"$work/err.txt") &
  local pid=$!
  if ! wait_until 30 hidden_in; then
    fail "$what: no hidden file appeared while the output was written"
    wait "$pid" || true
    return
  fi
  kill -STOP "$pid"
  rewrite "$how" "$work/$source" "$work/$with"
  kill -CONT "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 1 ] || fail "$what: exit status $status, not 1"
  # A console program's lines end in CR LF.
  tr -d '\r' <"$work/err.txt" | grep -qxF "$message" ||
    fail "$what: the reason is not said: $(head -c 500 "$work/err.txt")"
  run "$probe" -n "Z:${work//\//\\}\\out" >/dev/null || fail "$what: a hidden file was left behind"
  [ "$(ls -A "$work/out")" = "$(cat "$work/expected")" ] ||
    fail "$what: the folder holds $(ls -A "$work/out" | tr '\n' ' ')"
  [ "$(cat "$work/out/$(cat "$work/expected")")" = old ] ||
    fail "$what: the file it was to replace changed"
}

# Sparse: read fast, and long enough to write (a second or so) to be caught in the middle.
truncate -s 200M "$work/B.bin"
printf 'other bytes' | dd of="$work/B.bin" bs=1 seek=1000 conv=notrunc status=none
for how in cp dd; do
  rm -rf "$work/out"
  mkdir "$work/out"
  truncate -s 0 "$work/big.gif"
  truncate -s 200M "$work/big.gif"
  printf 'old' >"$work/out/big.gif.pdb"
  echo big.gif.pdb >"$work/expected"
  case_of "$how" big.gif B.bin \
    "tolvane: big.gif: the file changed while it was packed: the file was written to while it was being read" \
    pack
done

# The image's other version differs in a few bytes of one block's data, where any reader takes
# them for data: its block headers are where they were.
truncate -s 0 "$work/big.gif"
truncate -s 200M "$work/big.gif"
(cd "$work" && run "$exe" pack big.gif) || fail "pack of the file whose image is unpacked"
cp "$work/big.gif.pdb" "$work/B.pdb"
printf 'other bytes' | dd of="$work/B.pdb" bs=1 seek=150000000 conv=notrunc status=none
for how in cp dd; do
  rm -rf "$work/out"
  mkdir "$work/out"
  cp "$work/big.gif.pdb" "$work/image.pdb"
  printf 'old' >"$work/out/image"
  echo image >"$work/expected"
  case_of "$how" image.pdb B.pdb \
    "tolvane: image.pdb: the image changed while it was unpacked: the file was written to while it was being read" \
    unpack -f
done

run reg delete 'HKCU\Software\Wine' /v ShowDotFiles /f >/dev/null 2>&1 || true
report source_change_wine.sh
