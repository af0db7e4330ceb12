#!/usr/bin/env bash
# The kill safety of tolvane.exe, as far as Wine can show it. While a large image is written, the
# folder holds one hidden file, hidden by its attribute (Wine is told to show dot files, so that
# the name's dot does not hide it), and a SIGKILL, or a Ctrl+C (SIGINT, which Wine turns into
# CTRL_C_EVENT for the console handlers), leaves nothing of it: the image it was to replace stays
# as it was. An image put in place is not hidden. Wine cannot show the mark for deletion itself
# (another process still opens the file, and is told it is not pending deletion): that the file
# is gone after the kill is what it shows.
#
#   tests/win32/kill_safety_wine.sh TOLVANE_EXE HIDDEN_FILE_PROBE_EXE
#
# Runs in TOLVANE_WINEPREFIX (see scripts/wine-run.sh). Exits non-zero when a check fails, 77
# (skipped) without Wine.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/lib/desktop.sh
source "$top/tests/lib/desktop.sh"
need wine truncate
exe=$(realpath "$1")
probe=$(realpath "$2")
desk_work
wine_work="Z:${work//\//\\}"

run() { "$top/scripts/wine-run.sh" "$@"; }
begin "kill safety of tolvane.exe"

run reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
# Sparse: read fast, and long enough to write (a second or so) to be caught in the middle.
truncate -s 200M "$work/big.gif"

hidden=()
writing_started() {
  hidden=("$work"/.tolvane-*.tmp)
  [ -s "${hidden[0]}" ]
}

for how in KILL INT; do
  printf 'old' >"$work/big.gif.pdb"
  (cd "$work" && exec "$top/scripts/wine-run.sh" "$exe" pack big.gif >/dev/null 2>&1) &
  pid=$!
  # Caught once bytes are going in: between its creation and the first write, Wine has not yet
  # given the file its attribute, nor the program its mark for deletion.
  if ! wait_until 20 writing_started; then
    fail "SIG$how: no hidden file appeared while the image was written"
    wait "$pid" || true
    continue
  fi
  kill -STOP "$pid"
  run "$probe" "$wine_work" || fail "SIG$how: the file being written is not as it should be"
  if [ "$how" = KILL ]; then
    kill -KILL "$pid"
  else
    kill -INT "$pid"
    kill -CONT "$pid"
  fi
  { wait "$pid"; } 2>/dev/null || true
  if run "$probe" -n "$wine_work"; then
    echo "SIG$how while the image was written: nothing left behind"
  else
    fail "SIG$how: the hidden file was left behind"
  fi
  [ "$(cat "$work/big.gif.pdb")" = old ] || fail "SIG$how: the image it was to replace changed"
done

# Ctrl+C keeps finished work: while the second of two files is written, the first one's image,
# complete (and in place already, each file being synced and named on its own here), stays; the
# second leaves nothing.
rm -f "$work/big.gif.pdb"
head -c 300000 /dev/urandom >"$work/small.gif"
(cd "$work" && exec "$top/scripts/wine-run.sh" "$exe" pack small.gif big.gif >/dev/null 2>&1) &
pid=$!
second_started() { [ -e "$work/small.gif.pdb" ] && writing_started; }
if wait_until 20 second_started; then
  kill -STOP "$pid"
  kill -INT "$pid"
  kill -CONT "$pid"
  { wait "$pid"; } 2>/dev/null || true
  python3 "$top/tests/lib/check_image.py" "$work/small.gif.pdb" "$work/small.gif" small.gif ||
    fail "Ctrl+C in the second file: the first one's image is not in place"
  [ ! -e "$work/big.gif.pdb" ] || fail "Ctrl+C in the second file: its image was put in place"
  if run "$probe" -n "$wine_work"; then
    echo "Ctrl+C while the second file was written: the first image kept, nothing left behind"
  else
    fail "Ctrl+C in the second file: the hidden file was left behind"
  fi
else
  fail "Ctrl+C in the second file: not caught while the second image was written"
  wait "$pid" || true
fi
rm -f "$work/small.gif" "$work/small.gif.pdb"

rm -f "$work/big.gif.pdb"
truncate -s 5000 "$work/big.gif"
(cd "$work" && run "$exe" pack big.gif) || fail "pack of a small file"
run "$probe" -s "$wine_work\\big.gif.pdb" || fail "the image put in place is hidden"
run reg delete 'HKCU\Software\Wine' /v ShowDotFiles /f >/dev/null 2>&1 || true

report kill_safety_wine.sh
