#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for users and the .deb,
# and checks what the desktop needs from it: the icons at each size, both man pages, the desktop
# entry and the MIME type of calibration files, each valid, and the desktop's "Open with" list
# offering TolvaneDesktop for maps and calibration files.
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

# Gzipped or not, each page must read without warnings.
for page in tolvane TolvaneDesktop; do
  file=$(ls "$share/man/man1/$page.1"* 2>/dev/null | head -n 1)
  if [[ -z $file ]]; then
    fail "no man page $page(1)"
    continue
  fi
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page(1): $warnings"
done
MANWIDTH=80 man -l "$(ls "$share/man/man1/TolvaneDesktop.1"* | head -n 1)" 2>/dev/null |
  grep -q 'TolvaneDesktop \[FILE\]' || fail "TolvaneDesktop(1) has no synopsis"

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
# A kind of text: every .inf, Windows driver files too, keeps the applications of text/plain.
grep -qx 'application/x-tolvane-calibration text/plain' "$share/mime/subclasses" ||
  fail "application/x-tolvane-calibration is not a kind of text/plain"

# The file manager's "Open with": only this prefix's applications, with the system's MIME types,
# and a text editor of our own (cat stands in for its program), which .inf files must keep.
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Text editor' 'Exec=cat %f' \
  'MimeType=text/plain;' >"$share/applications/test-text-editor.desktop"
update-desktop-database "$share/applications"
for type in image/gif application/x-tolvane-calibration; do
  # GIO offers an application only when its program is on the PATH.
  listed=$(PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$prefix/none" XDG_DATA_DIRS="$share:/usr/share" gio mime "$type" 2>&1 || true)
  [[ $listed == *tolvane-desktop.desktop* ]] || fail "'Open with' for $type: $listed"
done
[[ $listed == *test-text-editor.desktop* ]] || fail "no text editor offered for .inf files: $listed"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed tree as expected"
