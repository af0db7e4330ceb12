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

mkdir -p "$WINEPREFIX"
# Several tests may start at once (ctest -j): one at a time passes this point.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: cannot create $WINEPREFIX" >&2; exit 1; }
    # Let Wine draw the window frames itself: with no window manager (Xvfb) there would be no
    # caption or system-menu button at all.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1 9>&-
    # Wine's own fonts, where it finds them for sure: Marlett draws the caption buttons.
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    wineserver -w
  fi
  # Wine's server and its service processes outlive the program and keep the output it was given
  # open, so that ctest would wait for them. Started here, with no output of their own, they stay
  # for half a minute after the last program ends and serve every program run meanwhile. None of
  # them may keep the lock (descriptor 9).
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.tolvane-lock"

exec wine "$@"
