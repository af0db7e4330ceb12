#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine, quietly, in a Wine prefix of our own (never the
# user's ~/.wine). ctest uses it as the emulator of the x86-64 cross build.
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# TOLVANE_WINEPREFIX names the prefix (default: /tmp/tolvane-wine-$UID); it is created on first
# use, which takes a few seconds. The program's exit status is passed on (ExitProcess(-1) gives
# 255).
set -euo pipefail

export WINEPREFIX=${TOLVANE_WINEPREFIX:-${TMPDIR:-/tmp}/tolvane-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to download Mono or Gecko: nothing here needs them, and the offer is a dialog box.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=d}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once (ctest -j); only one of them creates the prefix.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: cannot create $WINEPREFIX" >&2; exit 1; }
    fi
  ) 9>"$WINEPREFIX/.tolvane-lock"
fi

exec wine "$@"
