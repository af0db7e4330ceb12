#!/usr/bin/env bash
# Builds TolvaneDesktop for Windows with mingw-w64, 64-bit and 32-bit, warnings as errors, and
# tests it:
#   - both builds: single executables needing no DLL beyond Windows' own, resources as in
#     res/TolvaneDesktop.rc (templates 100 and 102, string 101, icon 128, version);
#   - 64-bit: every unit test under Wine (the packer against Wine's case-insensitive directories
#     among them), what a kill or Ctrl+C leaves of an image being written
#     (tests/win32/kill_safety_wine.sh), a source rewritten in place at the same size while it
#     is packed or unpacked (tests/win32/source_change_wine.sh), then the dialog end to end
#     under Wine on Xvfb, its message boxes and names beyond any 8-bit code page among it
#     (tests/win32/e2e_wine.sh);
#   - 32-bit: built and checked only, as this kernel runs no 32-bit programs.
#
#   scripts/test-windows.sh
#
# The builds are the win32 and win64 presets (CMakePresets.json), in build/win32 and build/win64,
# which scripts/package-windows.sh then packs. The tests under Wine are the win64 build's ctest
# tests: the unit tests first, then those labelled wine (tests/win32/CMakeLists.txt). Needs
# mingw-w64, wine, wine64, xvfb, xdotool, x11-utils, imagemagick, file, python3 (see
# scripts/packages.txt). Uses a Wine prefix of its own in a temporary folder, removed at the end.
# TOLVANE_JOBS sets the build's parallel jobs (default 2). The end-to-end screenshots go to
# build/win64/e2e-screenshots. Exits non-zero when any check fails.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
win32=$top/build/win32
win64=$top/build/win64
jobs=${TOLVANE_JOBS:-2}

for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ x86_64-w64-mingw32-windres \
  x86_64-w64-mingw32-objdump wine cmake file python3 Xvfb xdotool xprop import convert; do
  command -v "$tool" >/dev/null || { echo "test-windows.sh: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

failures=0
step() { printf '\n=== %s\n' "$*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Under Wine a unit test once failed after 0.08 s with no output at all, not even gtest's first
# line, and in another run the dialog once did not open within 30 s of its start; that unit test
# then passed in over a hundred runs, and the dialog's test in each run since. A test that fails
# is named and run once more, on its own: one that fails again fails the stage.
ctest_twice() {  # ctest_twice WHAT CTEST_ARGUMENT...
  local what=$1
  shift
  ctest "$@" && return 0
  echo "test-windows.sh: $what: run once more, alone:" \
    "$(cut -d: -f2 "$win64/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd' ')"
  ctest "$@" --rerun-failed || fail "$what"
}

wine_home=$(mktemp -d -t tolvane-wine.XXXXXX)
export TOLVANE_WINEPREFIX=$wine_home/prefix
cleanup() {
  WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$wine_home"
}
trap cleanup EXIT

started=$SECONDS

step "Wine prefix in $TOLVANE_WINEPREFIX"
"$top/scripts/wine-run.sh" cmd /c exit

step "64-bit build in $win64 (the win64 preset)"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j"$jobs"

step "32-bit build in $win32 (the win32 preset; no tests: they could not run here)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"

step "The executables need no DLL beyond Windows' own"
windows_dlls='^(kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|ole32|oleaut32|msvcrt|ws2_32|bcrypt|ntdll|shlwapi|api-ms-win-.*)\.dll$'
for exe in "$win64/app/TolvaneDesktop.exe" "$win64/cli/tolvane.exe" \
  "$win32/app/TolvaneDesktop.exe" "$win32/cli/tolvane.exe"; do
  [[ -f $exe ]] || { fail "$exe was not built"; continue; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  echo "$(basename "$(dirname "$(dirname "$exe")")")/$(basename "$exe"): $(echo $dlls)"
  while read -r dll; do
    [[ ${dll,,} =~ $windows_dlls ]] || fail "$exe needs $dll"
  done <<<"$dlls"
done

step "Executable kinds"
expect_kind() {  # expect_kind EXE PATTERN
  local kind
  kind=$(file -b "$1")
  echo "$(basename "$(dirname "$(dirname "$1")")")/$(basename "$1"): $kind"
  [[ $kind =~ $2 ]] || fail "$1 is not /$2/"
}
expect_kind "$win64/app/TolvaneDesktop.exe" '^PE32\+ executable \(GUI\) x86-64'
expect_kind "$win32/app/TolvaneDesktop.exe" '^PE32 executable \(GUI\) Intel 80386'

step "Resources of both executables"
# The templates, string, icon directory and version as the executable carries them, decompiled
# by windres; the icon's pixels are left out. Styles are the sums of the Windows constants:
# 0x90c800c0 = WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|DS_SETFONT,
# 0x50000000 = WS_CHILD|WS_VISIBLE, 0x10000 = WS_TABSTOP, 0x20000 = WS_GROUP, 0x800000 = WS_BORDER.
copyright=$(sed -n 's/^#define DLG_COPYRIGHT_TEXT "\(.*\)"$/\1/p' "$top/res/dialog_layout.h")
[[ -n $copyright ]] || fail "no DLG_COPYRIGHT_TEXT in res/dialog_layout.h"
legal_copyright=$(sed -n 's/^#define DLG_LEGAL_COPYRIGHT_TEXT "\(.*\)"$/\1/p' "$top/res/dialog_layout.h")
[[ -n $legal_copyright ]] || fail "no DLG_LEGAL_COPYRIGHT_TEXT in res/dialog_layout.h"
# A text as windres writes it back: beyond ASCII, a wide string with octal escapes.
rc_text() {
  python3 -c 'import sys
t = sys.argv[1]
wide = any(ord(c) > 127 for c in t)
print(("L" if wide else "") + chr(34) + "".join(c if ord(c) < 128 else "\\%o" % ord(c) for c in t) + chr(34))' "$1"
}
cat >"$wine_home/expected.rc" <<EOF
LANGUAGE 12, 1
100 DIALOG 0, 0, 235, 55
STYLE 0x80c800c0
CAPTION "A propos de TolvaneDesktop"
FONT 8, "MS Sans Serif"
BEGIN
  ICON 128, 65535, 11, 17, 20, 20, 0x50000003
  CONTROL "TolvaneDesktop version 1.0", 65535, 130, 0x50020080, 40, 10, 119, 8
  LTEXT $(rc_text "$copyright"), 65535, 40, 25, 133, 16, 0x50020000
  DEFPUSHBUTTON "OK", 1, 178, 7, 50, 14, 0x50030001
END
102 DIALOGEX 0, 0, 320, 57
STYLE 0x90c800c0
EXSTYLE 0x40000
CAPTION "TolvaneDesktop v1.0"
FONT 8, "MS Sans Serif"
BEGIN
  DEFPUSHBUTTON "OK", 1, 260, 7, 50, 14, 0x50010001
  PUSHBUTTON "Annuler", 2, 260, 34, 50, 14, 0x50010000
  EDITTEXT 1000, 17, 28, 182, 14, 0x50810080
  GROUPBOX "Fichier a transformer (carte -.gif- ou configuration -.inf)", 1002, 7, 7, 248, 42, 0x50000007
  PUSHBUTTON "...", 1001, 209, 28, 21, 14, 0x50010000
END
STRINGTABLE
BEGIN
  101, "&A propos de TolvaneDesktop..."
END
128 14
BEGIN
   0, 1, 1,
    "\040\040\000\000", 1, 8, 0x8a8L, 1
END
1 VERSIONINFO
 FILEVERSION 1, 0, 0, 1
 PRODUCTVERSION 1, 0, 0, 1
 FILEFLAGSMASK 0x3f
 FILEFLAGS 0x1
 FILEOS 0x4
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040C04B0"
    BEGIN
      VALUE "Comments", ""
      VALUE "CompanyName", ""
      VALUE "FileDescription", "Application MFC TolvaneDesktop"
      VALUE "FileVersion", "1, 0, 0, 1"
      VALUE "InternalName", "TolvaneDesktop"
      VALUE "LegalCopyright", $(rc_text "$legal_copyright")
      VALUE "LegalTrademarks", ""
      VALUE "OriginalFilename", "TolvaneDesktop.EXE"
      VALUE "PrivateBuild", ""
      VALUE "ProductName", "Application TolvaneDesktop"
      VALUE "ProductVersion", "1, 0, 0, 1"
      VALUE "SpecialBuild", ""
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x40c, 1200
  END
END
EOF
for exe in "$win64/app/TolvaneDesktop.exe" "$win32/app/TolvaneDesktop.exe"; do
  [[ -f $exe ]] || continue
  x86_64-w64-mingw32-windres -i "$exe" -O rc -o "$wine_home/actual-full.rc"
  # Comments, blank lines, the pixel data of the one RT_ICON (1 3) and the manifest (1 24, checked
  # below) go.
  awk '/^1 (3 \/\* RT_ICON|24 \/\* RT_MANIFEST) \*\//{skip=1} skip&&/^END/{skip=0; next} !skip' \
    "$wine_home/actual-full.rc" |
    sed -e 's#\s*/\*.*\*/\s*$##' -e '/^\/\*/d' -e '/^\s*Name: .*\*\/$/d' -e 's/\s*$//' -e '/^$/d' \
      >"$wine_home/actual.rc"
  if diff -u "$wine_home/expected.rc" "$wine_home/actual.rc" >"$wine_home/resources.diff"; then
    echo "$(basename "$(dirname "$(dirname "$exe")")")/$(basename "$exe"): resources as expected"
  else
    cat "$wine_home/resources.diff"
    fail "$exe: resources differ from the expected ones"
  fi
  # UTF-8 as its code page, as for tolvane.exe: the dialog hands the library UTF-8 names.
  grep -qF '"">UTF-8</activeCodePage>' "$wine_home/actual-full.rc" ||
    fail "$exe: no manifest making UTF-8 its code page"
done
# The icon itself: one 32 x 32 image of 8 bits per pixel (256 colours).
python3 - "$top/res/TolvaneDesktop.ico" <<'EOF' || fail "res/TolvaneDesktop.ico is not one 32 x 32, 256-colour image"
import struct, sys
data = open(sys.argv[1], "rb").read()
reserved, kind, count = struct.unpack("<HHH", data[:6])
width, height, colours, _, planes, bits, size, offset = struct.unpack("<BBBBHHII", data[6:22])
header = struct.unpack("<IiiHH", data[offset:offset + 16])
ok = (reserved, kind, count) == (0, 1, 1) and (width, height, colours, bits) == (32, 32, 0, 8)
ok = ok and header == (40, 32, 64, 1, 8) and offset + size == len(data)
print(f"res/TolvaneDesktop.ico: {count} image, {width} x {height}, {bits} bits per pixel")
sys.exit(0 if ok else 1)
EOF

step "Unit tests under Wine"
ctest_twice "unit tests under Wine" --preset win64 -LE wine -j"$jobs"

step "tolvane.exe takes a name outside the ANSI code page (Cyrillic) under Wine"
# Its manifest makes UTF-8 its code page: the name reaches the file functions whole, the Name
# field is Windows-1252 as on Linux ('_' for each Cyrillic letter), and the output is UTF-8.
cyrillic=$wine_home/cyrillic
mkdir -p "$cyrillic/out"
name='Карта_Nord_é.gif'
head -c 5000 /dev/urandom >"$cyrillic/$name"
if (cd "$cyrillic" && "$top/scripts/wine-run.sh" "$win64/cli/tolvane.exe" pack -v "$name" \
  >"$wine_home/pack.out" 2>"$wine_home/pack.err"); then
  [ "$(tr -d '\r' <"$wine_home/pack.out")" = "$name.pdb" ] || fail "pack -v printed $(cat "$wine_home/pack.out")"
  grep -q "'$name': characters with no Windows-1252 form became '_' in its handheld name '______Nord_é.gif'" \
    "$wine_home/pack.err" || fail "no warning about the replaced letters: $(cat "$wine_home/pack.err")"
  python3 "$top/tests/lib/check_image.py" "$cyrillic/$name.pdb" "$cyrillic/$name" '______Nord_é.gif' ||
    fail "the image of $name"
  (cd "$cyrillic" && "$top/scripts/wine-run.sh" "$win64/cli/tolvane.exe" info --json "$name.pdb" \
    >"$wine_home/info.out") || fail "info --json $name.pdb"
  grep -q "^{\"file\":\"$name.pdb\",\"verdict\":\"valid\"" "$wine_home/info.out" ||
    fail "info --json: $(cat "$wine_home/info.out")"
  (cd "$cyrillic" && "$top/scripts/wine-run.sh" "$win64/cli/tolvane.exe" unpack -C out "$name.pdb") ||
    fail "unpack $name.pdb"
  cmp -s "$cyrillic/$name" "$cyrillic/out/$name" || fail "unpack did not give $name back"
  echo "packed, checked and unpacked $name"
else
  fail "tolvane.exe pack $name: $(cat "$wine_home/pack.err")"
fi

step "Kill safety of tolvane.exe, and the dialog end to end, under Wine (label wine)"
ctest_twice "the tests labelled wine" --preset win64 -L wine

echo
echo "test-windows.sh: $((SECONDS - started)) s"
if ((failures)); then
  echo "test-windows.sh: $failures check(s) failed"
  exit 1
fi
echo "test-windows.sh: all Windows checks passed"
