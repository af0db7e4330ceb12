#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for users and the .deb,
# and checks what the desktop needs from it: the icons at each size, both man pages in English
# and in French, the desktop entry and the MIME types, each valid, and the desktop's "Open with"
# list offering TolvaneDesktop for maps and calibration files while the applications that opened
# them before stay the default.
#
#   installed_tree_test.sh BUILD_DIR
#
# Exits 77 (skipped) when one of the desktop tools is missing.
set -euo pipefail

build=$(realpath "$1")
for tool in desktop-file-validate update-desktop-database update-mime-database xmllint identify gio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share

for size in 16 24 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/tolvane-desktop.png
  if [[ -f $icon ]]; then
    kind=$(identify -format '%m %w %h %[channels]' "$icon")
    [[ $kind == "PNG $size $size srgba" ]] || fail "$icon is '$kind', expected a $size x $size PNG with alpha"
  else
    fail "no icon at ${size}x${size}"
  fi
done

# Gzipped or not, each page, in English and in French, must read without warnings.
for section in man1 fr/man1; do
  for page in tolvane TolvaneDesktop; do
    file=$(ls "$share/man/$section/$page.1"* 2>/dev/null | head -n 1)
    if [[ -z $file ]]; then
      fail "no man page $section/$page(1)"
      continue
    fi
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$section/$page(1): $warnings"
  done
done
MANWIDTH=80 man -l "$(ls "$share/man/man1/TolvaneDesktop.1"* | head -n 1)" 2>/dev/null |
  grep -q 'TolvaneDesktop \[FILE\]' || fail "TolvaneDesktop(1) has no synopsis"
MANWIDTH=80 man -l "$(ls "$share/man/fr/man1/TolvaneDesktop.1"* | head -n 1)" 2>/dev/null |
  grep -q 'TolvaneDesktop \[FICHIER\]' || fail "the French TolvaneDesktop(1) has no synopsis"

entry=$share/applications/tolvane-desktop.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=TolvaneDesktop %f' "$entry" || fail "the desktop entry does not pass the file"
grep -qx "Comment\[fr\]=Transforme une carte ou un fichier d'étalonnage en base de données Palm OS" "$entry" ||
  fail "the desktop entry's French comment: $(grep '^Comment\[fr\]' "$entry")"

mime=$share/mime/packages/tolvane-desktop.xml
xmllint --noout "$mime" || fail "the MIME package is not well-formed XML"
XDG_DATA_DIRS="$share" update-mime-database "$share/mime" 2>"$prefix/mime.log" || fail "update-mime-database refuses it"
[[ -s $prefix/mime.log ]] && fail "update-mime-database: $(cat "$prefix/mime.log")"
grep -q '^50:application/x-tolvane-calibration:\*\.inf$' "$share/mime/globs2" ||
  fail "no *.inf glob for application/x-tolvane-calibration"
# The comments as the MIME database serves them, in English and in French.
comments=$(xmllint --xpath '//*[local-name()="comment"]' "$share/mime/application/x-tolvane-calibration.xml")
[[ $comments == *'<comment>Map calibration file</comment>'* ]] || fail "no English comment: $comments"
[[ $comments == *'xml:lang="fr">Fichier d'"'"'étalonnage de carte</comment>'* ]] || fail "no French comment: $comments"
# Calibration files are text first and files TolvaneDesktop wraps second; GIF images too.
for pair in 'application/x-tolvane-calibration text/plain' \
  'application/x-tolvane-calibration application/x-tolvane-source' \
  'image/gif application/x-tolvane-source'; do
  grep -qx "$pair" "$share/mime/subclasses" || fail "no '$pair' in the MIME subclasses"
done
grep -qx 'MimeType=application/x-tolvane-source;' "$entry" ||
  fail "the desktop entry claims a file's own type: $(grep '^MimeType' "$entry")"

# The file manager's "Open with" and its default, before and after installing. A stand-in for
# the system's applications has a text editor and an image viewer (cat stands in for their
# programs), named to sort after tolvane-desktop so that no order of a cache hides a take-over.
# After installing, this prefix's share/ comes first, before the system's, the harshest order.
system=$prefix/system/share
mkdir -p "$system/applications"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Text editor' 'Exec=cat %f' \
  'MimeType=text/plain;' >"$system/applications/zz-text-editor.desktop"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Image viewer' 'Exec=cat %f' \
  'MimeType=image/gif;' >"$system/applications/zz-image-viewer.desktop"
update-desktop-database "$share/applications"
update-desktop-database "$system/applications"
printf '[Version]\nSignature="$Chicago$"\n' >"$prefix/Nord.inf"
printf 'GIF89a\001\000\001\000\000\000\000;' >"$prefix/Nord.gif"
# GIO offers an application only when its program is on the PATH; no user's own choices count.
desktop() {
  local data_dirs=$1
  shift
  PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$prefix/none" XDG_CONFIG_HOME="$prefix/none" \
    XDG_CONFIG_DIRS="$prefix/none" XDG_DATA_DIRS="$data_dirs" "$@" 2>&1
}
file_type() { desktop "$1" gio info -a standard::content-type "$2" | sed -n 's/^ *standard::content-type: //p'; }
default_app() { desktop "$1" gio mime "$(file_type "$1" "$2")" | sed -n 's/^Default application for .*: //p'; }
before=$system:/usr/share
after=$share:$system:/usr/share
for file in Nord.inf Nord.gif; do
  was=$(default_app "$before" "$prefix/$file")
  is=$(default_app "$after" "$prefix/$file")
  [[ -n $was && $is == "$was" ]] || fail "$file opened with '$was' before installing, with '$is' after"
  offered=$(desktop "$after" gio mime "$(file_type "$after" "$prefix/$file")")
  [[ $offered == *tolvane-desktop.desktop* ]] || fail "'Open with' for $file: $offered"
done
[[ $(default_app "$before" "$prefix/Nord.inf") == zz-text-editor.desktop ]] ||
  fail "the stand-in text editor does not open .inf files"
[[ $(desktop "$after" gio mime text/plain) != *tolvane-desktop.desktop* ]] ||
  fail "TolvaneDesktop is offered for every text file"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed tree as expected"
